// A stand-in for the programs the launcher starts (setup engine and others), for the launcher's
// end-to-end tests. It reads recorder.ini beside itself:
//   [rec] log=<file>   appends "<program>|<command line>|<current folder>" as a UTF-8 line
//         code=<code>  written under section Cond, key = argument 3, into the file of argument 2
//                      when there are exactly three arguments; "none" writes nothing, "garbage"
//                      overwrites the result file with binary bytes
//         hold=<file>  while this file exists, the program keeps running (at most 60 s)
//         exit=<n>     its exit code; without it the number of a numeric code (as the setup
//                      engine exits), else 0
//         env=<file>   appends "<VARNEL_UNATTENDED>|<VARNEL_DEPLOY_LOG>|<VARNEL_BACKUP>" (what it
//                      inherited; "-" for an unset value) as a UTF-8 line
#include <windows.h>
#include <shellapi.h>

#include <string>

namespace {

std::wstring OwnPath() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}

std::wstring Setting(const std::wstring& ini, const wchar_t* key) {
  wchar_t value[1024] = {};
  GetPrivateProfileStringW(L"rec", key, L"", value, 1024, ini.c_str());
  return value;
}

void AppendUtf8Line(const std::wstring& file, const std::wstring& line) {
  const std::wstring withBreak = line + L"\n";
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, withBreak.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, withBreak.c_str(), -1, utf8.data(), bytes, nullptr, nullptr);
  utf8.pop_back();
  HANDLE f = CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(f, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
  CloseHandle(f);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  const std::wstring self = OwnPath();
  const std::wstring folder = self.substr(0, self.find_last_of(L'\\') + 1);
  const std::wstring ini = folder + L"recorder.ini";

  wchar_t current[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, current);
  const std::wstring log = Setting(ini, L"log");
  if (!log.empty())
    AppendUtf8Line(log, self.substr(self.find_last_of(L'\\') + 1) + L"|" + GetCommandLineW() + L"|" + current);

  const std::wstring env = Setting(ini, L"env");
  if (!env.empty()) {
    std::wstring line;
    for (const wchar_t* name : {L"VARNEL_UNATTENDED", L"VARNEL_DEPLOY_LOG", L"VARNEL_BACKUP"}) {
      wchar_t value[1024] = {};
      const DWORD n = GetEnvironmentVariableW(name, value, 1024);
      if (!line.empty()) line += L"|";
      line += n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::wstring(L"-") : std::wstring(value);
    }
    AppendUtf8Line(env, line);
  }

  const std::wstring hold = Setting(ini, L"hold");
  for (int i = 0; !hold.empty() && i < 1200 && GetFileAttributesW(hold.c_str()) != INVALID_FILE_ATTRIBUTES; ++i)
    Sleep(50);

  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  const std::wstring code = Setting(ini, L"code");
  if (argv && argc == 4 && !code.empty() && code != L"none") {
    if (code == L"garbage") {
      HANDLE f = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (f != INVALID_HANDLE_VALUE) {
        char bytes[4096];
        for (int i = 0; i < 4096; ++i) bytes[i] = static_cast<char>((i * 131 + 7) % 256);
        DWORD written = 0;
        WriteFile(f, bytes, sizeof(bytes), &written, nullptr);
        CloseHandle(f);
      }
    } else {
      WritePrivateProfileStringW(L"Cond", argv[3], code.c_str(), argv[2]);
    }
  }
  if (argv) LocalFree(argv);
  const std::wstring exitSetting = Setting(ini, L"exit");
  if (!exitSetting.empty()) return _wtoi(exitSetting.c_str());
  const bool numeric = !code.empty() && code.find_first_not_of(L"0123456789") == std::wstring::npos;
  return numeric ? _wtoi(code.c_str()) : 0;
}
