#include "setup/control/run_records.h"

#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

#include "common/held_folder.h"
#include "common/profile.h"
#include "common/profile_text.h"
#include "common/text.h"
#include "setup/control/version_record.h"

namespace runrecord {

namespace {

constexpr LONGLONG kResultFileLimit = 1 << 20;

}  // namespace

bool WriteResultFile(const std::wstring& path, const std::wstring& key, const std::wstring& code) {
  std::wstring folder, name;
  if (!heldfolder::SplitPath(path, folder, name)) return false;
  // The folder is made for the system and the administrators when missing (the guide's example
  // names one under ProgramData, where any user may have made it first); the file is written
  // relative to the checked folder, never through a link or a second hard link.
  const auto opened = heldfolder::OpenFolder(folder, {.create = true, .trustedOwners = true});
  if (!opened) return false;
  const treedelete::Handle h = heldfolder::OpenFileIn(*opened, name, heldfolder::FileMode::Update);
  if (!h) return false;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(h.get(), &size) || size.QuadPart > kResultFileLimit) return false;
  std::string text(static_cast<std::size_t>(size.QuadPart), '\0');
  DWORD got = 0;
  if (!text.empty() && (!ReadFile(h.get(), text.data(), static_cast<DWORD>(text.size()), &got, nullptr) ||
                        got != text.size()))
    return false;
  const std::string updated = profile::WithValue(text, "Cond", text::ToAnsi(key), text::ToAnsi(code));
  LARGE_INTEGER zero{};
  DWORD written = 0;
  return SetFilePointerEx(h.get(), zero, nullptr, FILE_BEGIN) &&
         WriteFile(h.get(), updated.data(), static_cast<DWORD>(updated.size()), &written, nullptr) &&
         written == updated.size() && SetEndOfFile(h.get());
}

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
    WriteResultFile(record.resultFile, record.resultKey, record.resultCode);
  }
}

}  // namespace runrecord
