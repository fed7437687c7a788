#include "setup/control/run_records.h"

#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

#include "common/held_folder.h"
#include "common/profile.h"
#include "common/text.h"
#include "setup/control/version_record.h"

namespace runrecord {

namespace {

constexpr LONGLONG kResultFileLimit = 1 << 20;

bool SameAscii(std::string a, std::string b) {
  for (auto* s : {&a, &b})
    for (char& c : *s)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return a == b;
}

std::string TrimBlanks(const std::string& s) {
  const std::size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::string WithProfileValue(const std::string& text, const std::string& section, const std::string& key,
                             const std::string& value) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  const std::string entry = key + "=" + value;
  bool inSection = false;
  std::size_t insertAt = std::string::npos;
  bool done = false;
  for (std::size_t i = 0; i < lines.size() && !done; ++i) {
    const std::string trimmed = TrimBlanks(lines[i]);
    if (!trimmed.empty() && trimmed[0] == '[') {
      if (inSection) break;
      inSection = SameAscii(trimmed, "[" + section + "]");
      if (inSection) insertAt = i + 1;
      continue;
    }
    if (!inSection) continue;
    const std::size_t equals = trimmed.find('=');
    if (equals != std::string::npos && SameAscii(TrimBlanks(trimmed.substr(0, equals)), key)) {
      lines[i] = entry;
      done = true;
    } else if (!trimmed.empty()) {
      insertAt = i + 1;
    }
  }
  if (!done) {
    if (insertAt == std::string::npos) {
      lines.push_back("[" + section + "]");
      lines.push_back(entry);
    } else {
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), entry);
    }
  }
  std::string out;
  for (const auto& line : lines) out += line + "\r\n";
  return out;
}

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
  const std::string updated = WithProfileValue(text, "Cond", text::ToAnsi(key), text::ToAnsi(code));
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
