#include "common/deploy_log.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <string>
#include <vector>

namespace deploylog {

namespace {

std::wstring Environment(const wchar_t* name) {
  wchar_t small[512];
  const DWORD n = GetEnvironmentVariableW(name, small, ARRAYSIZE(small));
  if (n == 0) return {};
  if (n < ARRAYSIZE(small)) return std::wstring(small, n);
  std::wstring value(n, L'\0');
  const DWORD m = GetEnvironmentVariableW(name, value.data(), n);
  if (m == 0 || m >= n) return {};
  value.resize(m);
  return value;
}

std::string Utf8(const std::wstring& s) {
  if (s.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
  return out;
}

bool IsTrustedOwner(PSID owner) {
  for (const auto kind : {WinLocalSystemSid, WinBuiltinAdministratorsSid}) {
    BYTE buffer[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof(buffer);
    if (CreateWellKnownSid(kind, nullptr, buffer, &size) && EqualSid(owner, buffer)) return true;
  }
  // TrustedInstaller and the administrator running us own folders of a fresh system too.
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  std::vector<BYTE> info(256);
  DWORD size = 0;
  bool same = false;
  if (!GetTokenInformation(token, TokenUser, info.data(), static_cast<DWORD>(info.size()), &size) &&
      GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
    info.resize(size);
  }
  if (GetTokenInformation(token, TokenUser, info.data(), static_cast<DWORD>(info.size()), &size)) {
    same = EqualSid(owner, reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid) != FALSE;
  }
  CloseHandle(token);
  return same;
}

// A folder of the default log's place is ours only when it is a real folder (no link) owned by
// the system, the administrators or us: a standard user may create folders under ProgramData and
// would otherwise choose where the administrator's program writes.
bool FolderIsOurs(const std::wstring& folder) {
  HANDLE h = CreateFileW(folder.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  bool ok = GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
  if (ok) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    ok = GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &sd) ==
             ERROR_SUCCESS &&
         owner && IsTrustedOwner(owner);
    if (sd) LocalFree(sd);
  }
  CloseHandle(h);
  return ok;
}

// Creates a folder that only the system and the administrators may change; users may read it.
bool CreateOurFolder(const std::wstring& folder) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
          L"O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)", SDDL_REVISION_1, &sd, nullptr)) {
    return false;
  }
  SECURITY_ATTRIBUTES sa{sizeof(sa), sd, FALSE};
  const bool created = CreateDirectoryW(folder.c_str(), &sa) != FALSE;
  LocalFree(sd);
  return created || GetLastError() == ERROR_ALREADY_EXISTS;
}

std::wstring ProgramData() {
  wchar_t path[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
  return path;
}

bool PrepareDefaultFolder(const std::wstring& logPath) {
  const std::wstring base = ProgramData();
  if (base.empty()) return false;
  std::wstring folder = base;
  for (const wchar_t* part : {L"\\Varnel", L"\\Varnel\\Logs"}) {
    folder = base + part;
    if (!CreateOurFolder(folder) || !FolderIsOurs(folder)) return false;
  }
  return logPath.size() > folder.size();
}

std::wstring Stamp() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  wchar_t buf[32];
  wsprintfW(buf, L"%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
  return buf;
}

}  // namespace

bool UnattendedFromEnvironment() { return Environment(kUnattendedVariable) == L"1"; }

std::wstring LogPathFromEnvironment() { return Environment(kLogVariable); }

std::wstring DefaultLogPath() {
  const std::wstring base = ProgramData();
  return base.empty() ? std::wstring() : base + L"\\Varnel\\Logs\\Doorman.log";
}

DeployLog::DeployLog(std::wstring path, std::wstring program) : path_(std::move(path)), program_(std::move(program)) {}

bool DeployLog::Append(const std::wstring& text) const {
  if (path_.empty()) return false;
  if (CompareStringOrdinal(path_.c_str(), -1, DefaultLogPath().c_str(), -1, TRUE) == CSTR_EQUAL &&
      !PrepareDefaultFolder(path_)) {
    return false;
  }
  // Never through a link: the last part is opened as it is, and a file with a second name (a hard
  // link planted to a file of someone else) is left alone.
  HANDLE h = CreateFileW(path_.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || info.nNumberOfLinks > 1) {
    CloseHandle(h);
    return false;
  }
  std::string bytes;
  if (info.nFileSizeHigh == 0 && info.nFileSizeLow == 0) bytes = "\xEF\xBB\xBF";
  const std::string prefix = Utf8(Stamp() + L" [" + program_ + L"] ");
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring line = text.substr(start, end - start);
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    bytes += prefix + Utf8(line) + "\r\n";
    if (end == text.size()) break;
    start = end + 1;
  }
  DWORD written = 0;
  const bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                  written == bytes.size();
  CloseHandle(h);
  return ok;
}

}  // namespace deploylog
