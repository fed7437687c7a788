// Started by the RunAndWait and Exec tests: child OUTFILE [MILLISECONDS [crash]]. Sleeps, then
// writes whether it has a console window and its current folder to OUTFILE (UTF-16 text); with
// "crash" it then ends through an access violation.
#include <windows.h>

#include <cstdlib>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  if (argc > 2) Sleep(static_cast<DWORD>(_wtoi(argv[2])));
  wchar_t cwd[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, cwd);
  const std::wstring report = std::wstring(L"console=") + (GetConsoleWindow() ? L"1" : L"0") + L"\ncwd=" + cwd;
  HANDLE h = CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 3;
  DWORD n = 0;
  WriteFile(h, report.data(), static_cast<DWORD>(report.size() * sizeof(wchar_t)), &n, nullptr);
  CloseHandle(h);
  if (argc > 3 && lstrcmpW(argv[3], L"crash") == 0) {
    SetErrorMode(SEM_NOGPFAULTERRORBOX);  // no crash dialog waiting for someone to close it
    RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
  }
  return 0;
}
