// A stand-in for a program the launcher starts (the remover, a listed tool), for the flow tests.
// It reads stub.ini beside itself:
//   [stub] log=<file>   appends "<program file>|<command line>" as a UTF-16 line
//          exit=<n>     its exit code (0 when absent)
#include <windows.h>

#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  const std::wstring path = self;
  const std::wstring ini = path.substr(0, path.find_last_of(L'\\') + 1) + L"stub.ini";
  wchar_t log[MAX_PATH] = {};
  GetPrivateProfileStringW(L"stub", L"log", L"", log, MAX_PATH, ini.c_str());
  if (log[0] != L'\0') {
    const std::wstring line = path + L"|" + GetCommandLineW() + L"\n";
    HANDLE f = CreateFileW(log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
      DWORD written = 0;
      WriteFile(f, line.data(), static_cast<DWORD>(line.size() * sizeof(wchar_t)), &written, nullptr);
      CloseHandle(f);
    }
  }
  return static_cast<int>(GetPrivateProfileIntW(L"stub", L"exit", 0, ini.c_str()));
}
