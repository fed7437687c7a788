// For the unattended runs of Stagehand.exe: the environment values the launcher sets, a wait for the
// end that watches the screen meanwhile, and the deploy log's text.
#pragma once
#include <windows.h>

#include <optional>
#include <string>

#include "operator.h"

namespace unattendede2e {

// Sets an environment value for the programs started while it lives; the old value comes back.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const wchar_t* name, const std::wstring& value) : name_(name) {
    wchar_t old[1024];
    const DWORD n = GetEnvironmentVariableW(name, old, 1024);
    if (n > 0 && n < 1024) old_ = std::wstring(old, n);
    SetEnvironmentVariableW(name, value.c_str());
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment() { SetEnvironmentVariableW(name_, old_ ? old_->c_str() : nullptr); }

 private:
  const wchar_t* name_;
  std::optional<std::wstring> old_;
};

struct WindowSearch {
  DWORD processId;
  std::wstring found;
};

inline BOOL CALLBACK FindVisibleWindow(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<WindowSearch*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid != search->processId || !IsWindowVisible(window)) return TRUE;
  wchar_t caption[256] = {}, cls[128] = {};
  GetWindowTextW(window, caption, 256);
  GetClassNameW(window, cls, 128);
  search->found = std::wstring(cls) + L" \"" + caption + L"\"";
  return FALSE;
}

// Waits for the program's end, looking every few milliseconds for a visible top-level window of
// it; shown names the first one seen. The exit code, or nothing when the program still ran at the
// bound (a box that nobody answers would keep it there).
inline std::optional<DWORD> WaitWithoutWindow(const op::Process& app, std::wstring& shown,
                                              op::Millis bound = op::Millis(120000)) {
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(bound.count());
  while (GetTickCount64() < end) {
    if (shown.empty()) {
      WindowSearch search{app.Id(), {}};
      EnumWindows(FindVisibleWindow, reinterpret_cast<LPARAM>(&search));
      shown = search.found;
    }
    if (auto code = app.WaitForExit(op::Millis(5))) return code;
  }
  return std::nullopt;
}

// A UTF-8 text file (the deploy log) as UTF-16, without its byte-order mark; empty when missing.
inline std::wstring ReadUtf8(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  std::string bytes;
  char buf[65536];
  DWORD n = 0;
  while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) bytes.append(buf, n);
  CloseHandle(h);
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
  const int w = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(w), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), w);
  return out;
}

// Narrow text for a failure message.
inline std::string Narrow(const std::wstring& s) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace unattendede2e
