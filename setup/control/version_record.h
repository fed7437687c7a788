// The install record Version.dat in the install folder, written as administrator into a folder
// that users may be able to write to: opened relative to the install folder opened level by level
// from its drive's root, never through a link or a second hard link, and never emptied when a
// standard user owns it. Windows only.
#pragma once
#include <string>
#include <string_view>

namespace versionrecord {

// The text of a profile file (ANSI bytes) with key=value set in section: an existing line of the
// key (names compared ignoring the case of a-z) is replaced, else one is added after the section's
// last entry, else the section is added at the end. Line ends are CR LF.
std::string WithValue(std::string_view text, std::string_view section, std::string_view key, std::string_view value);

// Sets "ver" and "date" in section of installFolder + "Version.dat". False when the folder or the
// file is refused or cannot be written; what was there then stays as it was.
bool WriteVersionRecord(const std::wstring& installFolder, const std::wstring& section, const std::wstring& ver,
                        const std::wstring& date);

}  // namespace versionrecord
