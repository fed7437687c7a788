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
// section Cond, key = result key, when both path and key are set. Failed writes are not reported.
void WriteCloseRecords(const CloseRecord& record);

}  // namespace runrecord
