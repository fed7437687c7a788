// What a closing setup engine leaves on disk: the install record Version.dat and the result file
// that the launcher reads. Windows only.
#pragma once
#include <string>

namespace runrecord {

struct CloseRecord {
  std::wstring ver;            // VER= of the setup list
  std::wstring verSec;         // VERSEC= (section of Version.dat)
  std::wstring installFolder;  // with its trailing backslash when HOLDER= has one
  std::wstring resultCode;
  std::wstring resultFile;     // empty without command-line arguments
  std::wstring resultKey;
};

// Local date as eight digits yyyymmdd.
std::wstring TodayYyyymmdd();

// Version.dat ("ver", then "date") only after "00" with a non-empty VER; then the result code under
// section Cond, key = result key, when both path and key are set (through WriteResultFile). Failed
// writes are not reported: the launcher then finds no result and counts the step as failed.
void WriteCloseRecords(const CloseRecord& record);

// Writes key=code under [Cond] of the result file at path: its folders opened from the root and
// checked level by level (missing ones made for the system and the administrators), the file
// opened relative to its folder and refused when it is a link or has a second hard link.
bool WriteResultFile(const std::wstring& path, const std::wstring& key, const std::wstring& code);

}  // namespace runrecord
