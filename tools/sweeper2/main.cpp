// SWEEPER2.EXE: removes the installer's files from the install medium's folder once the launcher
// has ended.
//
//   SWEEPER2.EXE <folder>\<pattern> n
//
// "n" means "no prompt": the remover asks nothing and shows nothing; it reports only through its
// exit code (sweep.h). It is the only mode; any other value is refused. Arguments follow the
// system's quoting rules, so a folder with a blank comes in double quotes.
//
// What it removes depends on the folder (sweep.h, docs/remover.md): everything only in a medium
// of its own, elsewhere only the installer's own files and setup folders.
//
// A running program's file cannot be deleted, and the launcher waits for this program before it
// ends, so the work happens in two processes. The front (started by the launcher) checks the
// folder, copies itself into the temporary folder, starts that copy with inherited handles of the
// launcher and of itself, and ends at once. The copy waits for both to end, removes the entries,
// and finally has its own file deleted at the next restart.
#include <windows.h>
#include <ntsecapi.h>
#include <sddl.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <exception>
#include <string>
#include <vector>

#include "tools/sweeper2/sweep.h"

namespace {

constexpr wchar_t kAfterSwitch[] = L"--after";

std::wstring OwnPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

DWORD ParentProcessId() {
  const DWORD self = GetCurrentProcessId();
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  DWORD parent = 0;
  for (BOOL ok = Process32FirstW(snapshot, &entry); ok; ok = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == self) {
      parent = entry.th32ParentProcessID;
      break;
    }
  }
  CloseHandle(snapshot);
  return parent;
}

std::wstring Quoted(const std::wstring& s) { return L"\"" + s + L"\""; }

// A new folder of our own in the temporary folder, under a name nobody can guess, that only the
// system and the administrators may enter: the temporary folder may be shared (C:\Windows\Temp
// when we run as the system account), and a program planted where our copy will be would run with
// our rights. Empty when it cannot be made.
std::wstring MakePrivateFolder(const std::wstring& temp) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", SDDL_REVISION_1,
                                                            &descriptor, nullptr))
    return {};
  SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
  std::wstring made;
  for (int attempt = 0; attempt < 4 && made.empty(); ++attempt) {
    unsigned char random[16];
    // The system's random source in advapi32 (a known DLL, so nothing beside us is loaded).
    if (!RtlGenRandom(random, sizeof(random))) break;
    std::wstring folder = temp + L"SWEEPER2-";
    for (unsigned char b : random) {
      folder += L"0123456789ABCDEF"[b >> 4];
      folder += L"0123456789ABCDEF"[b & 15];
    }
    // Created new, never taken over: a folder, file or link already there makes this fail.
    if (CreateDirectoryW(folder.c_str(), &attributes)) made = folder;
    else if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  LocalFree(descriptor);
  return made;
}

// Front: checks, then hands the work to a copy that can outlive the launcher.
int StartCopy(const std::wstring& targetArgument) {
  sweeper::Target target;
  if (const int code = sweeper::ParseTarget(targetArgument, target); code != sweeper::kDone) return code;
  if (sweeper::IsReadOnlyMedium(target.folder)) return sweeper::kReadOnlyMedium;

  wchar_t temp[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  if (n == 0 || n > MAX_PATH) return sweeper::kCannotStart;
  const std::wstring folder = MakePrivateFolder(temp);
  if (folder.empty()) return sweeper::kCannotStart;
  const std::wstring copy = folder + L"\\SWEEPER2.EXE";
  if (!CopyFileW(OwnPath().c_str(), copy.c_str(), TRUE)) {
    RemoveDirectoryW(folder.c_str());
    return sweeper::kCannotStart;
  }

  // Handles, not process ids: an id may be reused once its process has ended.
  HANDLE launcher = nullptr;
  if (const DWORD parent = ParentProcessId()) launcher = OpenProcess(SYNCHRONIZE, TRUE, parent);
  HANDLE self = nullptr;
  DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self, SYNCHRONIZE, TRUE, 0);

  std::wstring commandLine = Quoted(copy) + L" " + kAfterSwitch + L" " +
                             std::to_wstring(reinterpret_cast<UINT_PTR>(launcher)) + L" " +
                             std::to_wstring(reinterpret_cast<UINT_PTR>(self)) + L" " +
                             Quoted(target.folder + target.pattern) + L" n";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  // The copy's current folder is its own, so it holds nothing open in the target.
  const BOOL started = CreateProcessW(copy.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                      DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, nullptr, folder.c_str(), &startup,
                                      &info);
  if (launcher) CloseHandle(launcher);
  if (self) CloseHandle(self);
  if (!started) {
    DeleteFileW(copy.c_str());
    RemoveDirectoryW(folder.c_str());
    return sweeper::kCannotStart;
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return sweeper::kDone;
}

// Copy: waits for the launcher and the front, removes, then schedules its own deletion.
int RemoveAfter(const std::wstring& launcherHandle, const std::wstring& frontHandle,
                const std::wstring& targetArgument) {
  std::vector<HANDLE> waits;
  for (const auto* text : {&launcherHandle, &frontHandle}) {
    const auto value = static_cast<UINT_PTR>(wcstoull(text->c_str(), nullptr, 10));
    if (value != 0) waits.push_back(reinterpret_cast<HANDLE>(value));
  }
  if (!waits.empty()) WaitForMultipleObjects(static_cast<DWORD>(waits.size()), waits.data(), TRUE, INFINITE);
  for (HANDLE h : waits) CloseHandle(h);

  const std::wstring self = OwnPath();
  int code = sweeper::kDone;
  sweeper::Target target;
  if (const int parsed = sweeper::ParseTarget(targetArgument, target); parsed != sweeper::kDone) {
    code = parsed;
  } else if (sweeper::RemovePlanned(sweeper::MakePlan(target, sweeper::ProtectedFolders())) != 0) {
    code = sweeper::kLeftOver;
  }
  // The file first, then its folder, which is empty by then.
  MoveFileExW(self.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  MoveFileExW(self.substr(0, self.find_last_of(L'\\')).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  return code;
}

// Libraries loaded after start-up come from the system folder only, never from beside the
// program (a medium copied into Downloads may hold a planted DLL). Looked up at run time: Windows
// 7 has the call only with its update KB2533623.
void LoadSystemLibrariesFromSystemFolder() {
  using SetDirectories = BOOL(WINAPI*)(DWORD);
  const auto call = reinterpret_cast<SetDirectories>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
  if (call) call(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

int Run() {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv) return sweeper::kBadCommandLine;
  std::vector<std::wstring> args(argv + 1, argv + argc);
  LocalFree(argv);

  if (args.size() == 5 && args[0] == kAfterSwitch && (args[4] == L"n" || args[4] == L"N"))
    return RemoveAfter(args[1], args[2], args[3]);
  if (args.size() == 2 && (args[1] == L"n" || args[1] == L"N")) return StartCopy(args[0]);
  return sweeper::kBadCommandLine;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  LoadSystemLibrariesFromSystemFolder();
  // The remover shows nothing; an exception still ends it with an exit code of its own, which the
  // launcher reports as a failed removal.
  try {
    return Run();
  } catch (...) {
    return sweeper::kInternalError;
  }
}
