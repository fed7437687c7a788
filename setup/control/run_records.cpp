#include "setup/control/run_records.h"

#include <windows.h>

#include <cwchar>

#include "common/profile.h"
#include "setup/control/version_record.h"

namespace runrecord {

std::wstring TodayYyyymmdd() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  wchar_t date[16] = {};
  std::swprintf(date, 16, L"%04u%02u%02u", now.wYear, now.wMonth, now.wDay);
  return date;
}

void WriteCloseRecords(const CloseRecord& record) {
  if (!record.ver.empty() && record.resultCode == L"00") {
    versionrecord::WriteVersionRecord(record.installFolder, record.verSec, record.ver, TodayYyyymmdd());
  }
  if (!record.resultFile.empty() && !record.resultKey.empty()) {
    profile::WriteProfileText(record.resultFile, L"Cond", record.resultKey, record.resultCode);
  }
}

}  // namespace runrecord
