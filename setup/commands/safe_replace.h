// Replacing a file so that a write failing halfway (disk full, a read error) never leaves a broken
// file under the real name: the new content goes to a temporary file beside the destination, which
// replaces the destination only when it is complete. Windows only.
#pragma once
#include <windows.h>

#include <string>

namespace safereplace {

// How many temporary names a writer tries before it gives up.
inline constexpr unsigned kTempAttempts = 32;

// True when path ends in a file name (not empty, not ending with "\", "/" or ":").
bool HasFileName(const std::wstring& path);

// The attempt-th temporary name beside destination: its folder part + "~SH" + 6 hex digits +
// ".tmp". When that path would be too long for the plain form it is given in the long form
// ("\\?\C:\..." or "\\?\UNC\server\share\...").
std::wstring TempBeside(const std::wstring& destination, unsigned attempt);

// The error that replacing an existing destination would meet, 0 when none (also when there is no
// destination yet): ERROR_ACCESS_DENIED for a folder or a file with any of refusedAttributes; for
// a file that another program holds open without delete sharing, the error of opening it.
DWORD CheckReplaceable(const std::wstring& destination, DWORD refusedAttributes);

// Puts the complete temp in destination's place: an existing destination is replaced keeping its
// security descriptor, owner, streams and creation time (ReplaceFileW), a new one is a rename.
// Returns 0, or the error, in which case temp is removed.
DWORD Commit(const std::wstring& temp, const std::wstring& destination);

// Removes a temporary file that will not be used (read-only cleared first); the last error is kept.
void Discard(const std::wstring& temp);

}  // namespace safereplace
