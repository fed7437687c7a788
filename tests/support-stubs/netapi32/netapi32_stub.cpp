// Test stand-in for the network management library: only NetShareAdd, answering as the test asks.
#include <windows.h>
#include <lmcons.h>
#include <lmshare.h>

#include <string>

namespace {

// The files beside the program that loaded the stand-in (the test's own folder), not beside the
// stand-in: it lies in the system folder, shared by every test.
std::wstring Beside(const wchar_t* name) {
  wchar_t path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, n);
  return folder.substr(0, folder.find_last_of(L'\\') + 1) + name;
}

std::wstring Text(const wchar_t* s) { return s ? s : L"<null>"; }

void Append(const std::wstring& line) {
  HANDLE h = CreateFileW(Beside(L"netapi32-calls.txt").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  const int n = WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), bytes.data(), n, nullptr, nullptr);
  bytes += "\n";
  DWORD done = 0;
  WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
  CloseHandle(h);
}

DWORD Answer() {
  HANDLE h = CreateFileW(Beside(L"netapi32-answer.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  char buf[32] = {};
  DWORD n = 0;
  ReadFile(h, buf, sizeof buf - 1, &n, nullptr);
  CloseHandle(h);
  return static_cast<DWORD>(strtoul(buf, nullptr, 10));
}

}  // namespace

extern "C" __declspec(dllexport) DWORD WINAPI NetShareAdd(LPWSTR server, DWORD level, LPBYTE buffer, LPDWORD) {
  std::wstring line = L"server=" + Text(server) + L" level=" + std::to_wstring(level);
  if (level == 502 && buffer) {
    const auto* info = reinterpret_cast<const SHARE_INFO_502*>(buffer);
    line += L" name=" + Text(info->shi502_netname) + L" type=" + std::to_wstring(info->shi502_type) +
            L" remark=" + Text(info->shi502_remark) + L" permissions=" + std::to_wstring(info->shi502_permissions) +
            L" max=" + std::to_wstring(static_cast<long>(static_cast<LONG>(info->shi502_max_uses))) +
            L" current=" + std::to_wstring(info->shi502_current_uses) + L" path=" + Text(info->shi502_path) +
            L" password=" + Text(info->shi502_passwd) + L" reserved=" + std::to_wstring(info->shi502_reserved) +
            L" security=" + (info->shi502_security_descriptor ? L"set" : L"<null>");
  }
  Append(line);
  return Answer();
}
