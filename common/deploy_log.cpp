/*
 * Appends stamped UTF-8 lines to a deploy log and finds out from the environment whether and where
 * to log. A path is resolved once, when a DeployLog is built; Append then formats the whole text
 * in memory and hands it to WriteChecked, which opens the folder and the file through heldfolder
 * for that one write. When the chosen path fails, the object switches to the default log for the
 * rest of its life. An empty path means no log, and Append returns false at once.
 */
#include "common/deploy_log.h"

#include <windows.h>
#include <shlobj.h>

#include <string>

#include "common/held_folder.h"

namespace deploylog {

namespace {

// An unset variable and an empty one both give an empty string. When the small buffer is too
// short, the call returns the size needed with the terminator, and that sizes the second call.
std::wstring Environment(const wchar_t* name) {
  wchar_t small[512];
  const DWORD n = GetEnvironmentVariableW(name, small, ARRAYSIZE(small));
  if (n == 0) return {};
  if (n < ARRAYSIZE(small)) return std::wstring(small, n);
  std::wstring value(n, L'\0');
  const DWORD m = GetEnvironmentVariableW(name, value.data(), n);
  // On success the count leaves out the terminator, so m >= n means the value grew between the two
  // calls.
  if (m == 0 || m >= n) return {};
  value.resize(m);
  return value;
}

// The length is passed explicitly, so the result holds no terminator. Empty input returns early
// because the conversion rejects a length of 0.
std::string Utf8(const std::wstring& s) {
  if (s.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring ProgramData() {
  wchar_t path[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
  return path;
}

std::wstring Stamp() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  // The longest stamp is 34 characters: 19 for date and time, 5 for " PID " and up to 10 for the
  // process id.
  wchar_t buf[48];
  wsprintfW(buf, L"%04u-%02u-%02u %02u:%02u:%02u PID %lu", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond,
            GetCurrentProcessId());
  return buf;
}

bool IsAbsolute(const std::wstring& path) {
  return (path.size() >= 3 && path[1] == L':' && path[2] == L'\\') || path.starts_with(L"\\\\");
}

}  // namespace

bool UnattendedFromEnvironment() { return Environment(kUnattendedVariable) == L"1"; }

std::wstring LogPathFromEnvironment() { return Environment(kLogVariable); }

std::wstring DefaultLogFolder() {
  const std::wstring base = ProgramData();
  return base.empty() ? std::wstring() : base + L"\\Varnel\\Logs";
}

std::wstring DefaultLogPath() {
  const std::wstring folder = DefaultLogFolder();
  return folder.empty() ? std::wstring() : folder + L"\\Doorman.log";
}

// An empty path stays empty, which leaves the log off. The result is also empty when a relative
// path is given and the system names no common data folder.
std::wstring ResolveLogPath(const std::wstring& given) {
  if (given.empty()) return given;
  std::wstring path = given;
  if (!IsAbsolute(given)) {
    // Relative to the folder a deployment system starts us in (System32) would scatter logs where
    // nobody looks; the default log's folder is where they belong.
    std::size_t start = 0;
    while (start < given.size() && (given[start] == L'\\' || given[start] == L'/')) ++start;
    // Leading slashes are dropped before joining: "\logs\a.log" becomes "logs\a.log" below the
    // default folder.
    const std::wstring folder = DefaultLogFolder();
    if (folder.empty()) return {};
    path = folder + L"\\" + given.substr(start);
  }
  // "..", "." and "/" resolved by spelling only, so the checks see the levels really written to.
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::wstring full(needed, L'\0');
  const DWORD got = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  // The first call counts the terminator and the second does not, so success means got < needed.
  // On failure the unresolved spelling is returned and left for WriteChecked to judge.
  if (got == 0 || got >= needed) return path;
  full.resize(got);
  return full;
}

// Both out parameters may be null, and they are set only on failure. failedAt names the folder
// level that was refused, or the full path when the file itself failed.
bool WriteChecked(const std::wstring& path, const std::string& bytes, std::wstring* failedAt, unsigned long* error) {
  std::wstring folder, name;
  if (!heldfolder::SplitPath(path, folder, name)) {
    if (failedAt) *failedAt = path;
    if (error) *error = ERROR_BAD_PATHNAME;
    return false;
  }
  heldfolder::Failure failure;
  const auto opened = heldfolder::OpenFolder(folder, {.create = true, .trustedOwners = true}, &failure);
  if (!opened) {
    if (failedAt) *failedAt = failure.path;
    if (error) *error = failure.error;
    return false;
  }
  DWORD openError = 0;
  const treedelete::Handle h = heldfolder::OpenFileIn(*opened, name, heldfolder::FileMode::Append, &openError);
  if (!h) {
    if (failedAt) *failedAt = path;
    if (error) *error = openError;
    return false;
  }
  LARGE_INTEGER size{};
  std::string all;
  // Only an empty file gets the byte-order mark, so appending to an existing log never puts one in
  // the middle.
  if (GetFileSizeEx(h.get(), &size) && size.QuadPart == 0) all = "\xEF\xBB\xBF";
  all += bytes;
  DWORD written = 0;
  // The mark and all lines go out in one call, so lines of another program appending to the same
  // log do not fall between them.
  if (!WriteFile(h.get(), all.data(), static_cast<DWORD>(all.size()), &written, nullptr) || written != all.size()) {
    if (failedAt) *failedAt = path;
    if (error) *error = GetLastError();
    return false;
  }
  return true;
}

DeployLog::DeployLog(std::wstring path, std::wstring program)
    : path_(ResolveLogPath(path)), program_(std::move(program)) {}

std::wstring DeployLog::EffectivePath() const { return fallenBack_ ? DefaultLogPath() : path_; }

// Const although it can switch logs: fallenBack_ is mutable, so callers holding a const DeployLog
// still get the fallback.
bool DeployLog::Append(const std::wstring& text) const {
  if (path_.empty()) return false;
  const std::string prefix = Utf8(Stamp() + L" [" + program_ + L"] ");
  std::string bytes;
  std::size_t start = 0;
  // With <= an empty text still yields one line with only the prefix, and "a\n" yields two, "a"
  // and an empty one. The break below ends the loop once the last piece is taken.
  while (start <= text.size()) {
    std::size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring line = text.substr(start, end - start);
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    bytes += prefix + Utf8(line) + "\r\n";
    if (end == text.size()) break;
    start = end + 1;
  }
  if (!fallenBack_) {
    std::wstring failedAt;
    DWORD error = 0;
    if (WriteChecked(path_, bytes, &failedAt, &error)) return true;
    const std::wstring fallback = DefaultLogPath();
    // When the path that failed is the default log itself, there is nowhere else to go. The
    // comparison ignores case, as Windows file names do.
    if (fallback.empty() || CompareStringOrdinal(path_.c_str(), -1, fallback.c_str(), -1, TRUE) == CSTR_EQUAL)
      return false;
    // The run goes on; its lines go to the default log, which says where they were meant to go.
    fallenBack_ = true;
    // The notice goes ahead of the lines that could not be written. Later calls skip this block,
    // so it is added only once.
    bytes = Utf8(Stamp() + L" [" + program_ + L"] ") +
            Utf8(L"配布ログ " + path_ + L" に書き込めないため、こちらに記録します（" + failedAt + L"、エラー " +
                 std::to_wstring(error) + L"）。") +
            "\r\n" + bytes;
  }
  return WriteChecked(DefaultLogPath(), bytes, nullptr, nullptr);
}

}  // namespace deploylog
