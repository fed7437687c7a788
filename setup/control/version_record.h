// The install record Version.dat in the install folder, written as administrator into a folder
// that users may be able to write to: opened relative to the install folder opened level by level
// from its drive's root, never through a link or a second hard link, and never emptied when a
// standard user owns it. Windows only.
#pragma once
#include <string>
#include <string_view>

namespace versionrecord {

// The value of key in section of installFolder + "Version.dat", read the same careful way as it is
// written: empty when the record is missing or refused (a link at any level, a second hard link).
std::wstring ReadVersionRecord(const std::wstring& installFolder, const std::wstring& section, const std::wstring& key);

// Sets "ver" and "date" in section of installFolder + "Version.dat". False when the folder or the
// file is refused or cannot be written; what was there then stays as it was.
bool WriteVersionRecord(const std::wstring& installFolder, const std::wstring& section, const std::wstring& ver,
                        const std::wstring& date);

}  // namespace versionrecord
