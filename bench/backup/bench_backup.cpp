// Timed steps of the backup benchmark under Wine; bench/backup/run.sh calls it once per step and
// reads the "key value" lines it prints. Exit code 0 when the step ran and its result was right.
//
//   bench_backup backup MEDIUM DRIVE RESULT_FILE BACKUP_FOLDER NAME
//       An automatic Stagehand.exe run from MEDIUM with install drive DRIVE, watched every 100 ms:
//       its wall time and peak working set, and when the archiver's work files come and go (the
//       work archive and each add's temporary in the temp folder, the convert's temporary and the
//       archive NAME.EXE in BACKUP_FOLDER), in seconds from the process start.
//   bench_backup restore PROGRAM FOLDER
//       PROGRAM /s /d FOLDER: wall time, peak working set, exit code; then PROGRAM /s /? (refused
//       at once) for what starting that program costs here.
//   bench_backup copy FROM TO
//       The system's own copy of the tree FROM into the new folder TO (xcopy /e /i /q /h /k), timed
//       as the restore is: the floor of writing that tree here.
//   bench_backup calls INSTALL_FOLDER BACKUP_FOLDER NAME ENTRY...
//       The backup's archiver calls made directly through UNLHA32.DLL beside this program, one by
//       one, with the same command lines as the setup engine: wall and CPU time of each.
//   bench_backup read FOLDER
//       Reads every file below FOLDER in 64 KiB ReadFile calls: what reading costs here.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench_util.h"

namespace benchbackup {
namespace {

constexpr DWORD kTimeoutMs = 3600000;
constexpr DWORD kPollMs = 20;
// Each look at a folder is a request the wineserver resolves path by path: looking every 10 ms
// cost it about three times the CPU the backup step itself asked of it.
constexpr int kPollsPerLook = 5;

double Mb(SIZE_T bytes) { return static_cast<double>(bytes) / (1 << 20); }

double FileTimeSeconds(const FILETIME& t) {
  return (static_cast<double>(t.dwHighDateTime) * 4294967296.0 + t.dwLowDateTime) / 1e7;
}

SIZE_T PeakOf(HANDLE process) {
  PROCESS_MEMORY_COUNTERS c{};
  c.cb = sizeof c;
  return GetProcessMemoryInfo(process, &c, sizeof c) ? c.PeakWorkingSetSize : 0;
}

std::wstring TempFolder() {
  wchar_t buffer[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
  std::wstring folder(buffer, n);
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  return folder;
}

std::wstring WithSlash(std::wstring folder) {
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  return folder;
}

std::string Narrow(const std::wstring& w) {
  const int n = WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
  WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, s.data(), n, nullptr, nullptr);
  return s;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// When each watched file was first and last seen, in seconds from the start.
struct Sightings {
  std::map<std::wstring, std::pair<double, double>> seen;
  void Note(const std::wstring& name, double at) {
    auto [it, fresh] = seen.try_emplace(name, at, at);
    if (!fresh) it->second.second = at;
  }
  // Spans of the names matching `pattern` in `folder`, in order of appearance.
  void Look(const std::wstring& folder, const std::wstring& pattern, double at) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW((folder + pattern).c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return;
    do Note(folder + data.cFileName, at);
    while (FindNextFileW(find, &data));
    FindClose(find);
  }
};

struct Watched {
  double seconds = 0;
  SIZE_T peak = 0;
  bool peakAfterExit = false;
  DWORD exitCode = 0;
  Sightings sightings;
};

// Starts `command` and waits for its end, polling its peak working set (Wine forgets the counters
// of an ended process) every 20 ms and calling `look` with the time since the start every 100 ms.
template <typename Look>
bool RunWatched(std::wstring command, const std::wstring& folder, Watched& run, Look look) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  const double t0 = bench::Seconds();
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.empty() ? nullptr : folder.c_str(),
                      &si, &pi)) {
    fwprintf(stderr, L"cannot start %ls (error %lu)\n", command.c_str(), GetLastError());
    return false;
  }
  CloseHandle(pi.hThread);
  DWORD waited = WAIT_TIMEOUT;
  const ULONGLONG deadline = GetTickCount64() + kTimeoutMs;
  for (int poll = 1; (waited = WaitForSingleObject(pi.hProcess, kPollMs)) == WAIT_TIMEOUT && GetTickCount64() < deadline;
       ++poll) {
    run.peak = std::max(run.peak, PeakOf(pi.hProcess));
    if (poll % kPollsPerLook == 0) look(bench::Seconds() - t0);
  }
  run.seconds = bench::Seconds() - t0;
  if (waited != WAIT_OBJECT_0) {
    TerminateProcess(pi.hProcess, 99);
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hProcess);
    fwprintf(stderr, L"%ls did not end within %lu s\n", command.c_str(), kTimeoutMs / 1000);
    return false;
  }
  look(run.seconds);
  const SIZE_T atEnd = PeakOf(pi.hProcess);
  run.peakAfterExit = atEnd != 0;
  run.peak = std::max(run.peak, atEnd);
  GetExitCodeProcess(pi.hProcess, &run.exitCode);
  CloseHandle(pi.hProcess);
  return true;
}

void PrintSpans(const char* key, const Sightings& s, const std::wstring& prefix, const std::wstring& suffix) {
  std::vector<std::pair<double, double>> spans;
  for (const auto& [name, span] : s.seen) {
    const std::wstring file = name.substr(name.find_last_of(L'\\') + 1);
    if (file.rfind(prefix, 0) == 0 && file.size() >= suffix.size() &&
        CompareStringOrdinal(file.c_str() + file.size() - suffix.size(), -1, suffix.c_str(), -1, TRUE) == CSTR_EQUAL)
      spans.push_back(span);
  }
  std::sort(spans.begin(), spans.end());
  std::printf("%s", key);
  for (const auto& [from, to] : spans) std::printf(" %.3f-%.3f", from, to);
  std::printf("\n");
}

int Backup(const std::wstring& medium, const std::wstring& drive, const std::wstring& resultFile,
           const std::wstring& backupFolderArg, const std::wstring& name) {
  const std::wstring temp = TempFolder(), backupFolder = WithSlash(backupFolderArg);
  const std::wstring workArchive = temp + name + L".LZH", archive = backupFolder + name + L".EXE";
  const bool hadArchive = Exists(archive);
  DeleteFileW(resultFile.c_str());
  Watched run;
  // Any archiver temporary is this run's: the bench's prefix runs nothing else meanwhile.
  const std::wstring prefix = L"LHTMP";
  const std::wstring command = L"\"" + WithSlash(medium) + L"Stagehand.exe\" " + drive + L" \"" + resultFile + L"\" 1";
  const bool ran = RunWatched(command, medium, run, [&](double at) {
    run.sightings.Look(temp, prefix + L"*.LZH", at);
    run.sightings.Look(backupFolder, prefix + L"*.EXE", at);
    if (Exists(workArchive)) run.sightings.Note(workArchive, at);
    if (Exists(archive)) run.sightings.Note(archive, at);
  });
  if (!ran) return 2;
  wchar_t code[16] = {};
  GetPrivateProfileStringW(L"Cond", L"1", L"<none>", code, 16, resultFile.c_str());
  std::printf("result_code %ls\nexit_code %lu\nrun_seconds %.3f\npeak_mb %.1f\n"
              "peak_after_exit %d\nhad_archive %d\n",
              code, run.exitCode, run.seconds, Mb(run.peak), run.peakAfterExit ? 1 : 0,
              hadArchive ? 1 : 0);
  PrintSpans("add_temporaries", run.sightings, prefix, L".LZH");
  PrintSpans("convert_temporaries", run.sightings, prefix, L".EXE");
  const auto work = run.sightings.seen.find(workArchive);
  if (work != run.sightings.seen.end()) std::printf("work_archive %.3f-%.3f\n", work->second.first, work->second.second);
  const auto done = run.sightings.seen.find(archive);
  if (done != run.sightings.seen.end() && !hadArchive) std::printf("archive_in_place %.3f\n", done->second.first);
  return std::wstring(code) == L"00" && Exists(archive) ? 0 : 1;
}

int Restore(const std::wstring& program, const std::wstring& folder) {
  Watched run, start;
  if (!RunWatched(L"\"" + program + L"\" /s /d \"" + folder + L"\"", L"", run, [](double) {})) return 2;
  std::printf("restore_exit %lu\nrestore_seconds %.3f\nrestore_peak_mb %.1f\n", run.exitCode, run.seconds, Mb(run.peak));
  // An unknown switch ends the program before it opens its archive: the cost of starting it.
  if (!RunWatched(L"\"" + program + L"\" /s /?", L"", start, [](double) {})) return 2;
  std::printf("start_exit %lu\nstart_seconds %.3f\n", start.exitCode, start.seconds);
  return run.exitCode == 0 && start.exitCode == 1 ? 0 : 1;
}

int Copy(const std::wstring& from, const std::wstring& to) {
  Watched run;
  if (!RunWatched(L"xcopy.exe /e /i /q /h /k \"" + from + L"\" \"" + to + L"\"", L"", run, [](double) {})) return 2;
  std::printf("copy_exit %lu\ncopy_seconds %.3f\ncopy_peak_mb %.1f\n", run.exitCode, run.seconds, Mb(run.peak));
  return run.exitCode == 0 ? 0 : 1;
}

void ProcessTimes(double& user, double& kernel) {
  FILETIME created, exited, k, u;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &k, &u);
  user = FileTimeSeconds(u);
  kernel = FileTimeSeconds(k);
}

using UnlhaFn = int(WINAPI*)(HWND, LPCSTR, LPSTR, DWORD);

int Calls(const std::wstring& installFolder, const std::wstring& backupFolder, const std::wstring& name,
          const std::vector<std::wstring>& entries) {
  wchar_t module[MAX_PATH];
  const std::wstring exe(module, GetModuleFileNameW(nullptr, module, MAX_PATH));
  const std::wstring dll = exe.substr(0, exe.find_last_of(L'\\') + 1) + L"UNLHA32.DLL";
  HMODULE library = LoadLibraryW(dll.c_str());
  auto unlha = library ? reinterpret_cast<UnlhaFn>(reinterpret_cast<void*>(GetProcAddress(library, "Unlha"))) : nullptr;
  if (!unlha) {
    fwprintf(stderr, L"cannot load %ls (error %lu)\n", dll.c_str(), GetLastError());
    return 2;
  }
  const std::wstring temp = TempFolder(), work = temp.substr(0, temp.size() - 1);
  const std::wstring workArchive = temp + name + L".LZH", archive = WithSlash(backupFolder) + name + L".EXE";
  DeleteFileW(workArchive.c_str());
  DeleteFileW(archive.c_str());
  const std::wstring switches = L"-w\"" + work + L"\" ";
  auto call = [&](const char* what, const std::wstring& label, const std::wstring& line) {
    char output[1024] = {};
    double u0, k0, u1, k1;
    ProcessTimes(u0, k0);
    const double t0 = bench::Seconds();
    const int code = unlha(nullptr, Narrow(line).c_str(), output, sizeof output);
    const double wall = bench::Seconds() - t0;
    ProcessTimes(u1, k1);
    WIN32_FILE_ATTRIBUTE_DATA a{};
    const std::wstring& produced = std::string(what) == "add" ? workArchive : archive;
    GetFileAttributesExW(produced.c_str(), GetFileExInfoStandard, &a);
    std::printf("call %s %s code %d wall %.3f user %.3f kernel %.3f archive_bytes %llu\n", what, Narrow(label).c_str(), code,
                wall, u1 - u0, k1 - k0,
                (static_cast<unsigned long long>(a.nFileSizeHigh) << 32) | a.nFileSizeLow);
    return code == 0;
  };
  bool ok = true;
  for (const std::wstring& entry : entries)
    ok = ok && call("add", entry, L"a -a1 " + switches + workArchive + L" " + WithSlash(installFolder) + L" " + entry);
  ok = ok && call("convert", name, L"s -gw2 -x1 " + switches + workArchive + L" " + WithSlash(backupFolder));
  std::printf("calls_peak_mb %.1f\n", Mb(bench::PeakWorkingSet()));
  DeleteFileW(workArchive.c_str());
  return ok ? 0 : 1;
}

struct ReadTally {
  unsigned long long bytes = 0, files = 0, calls = 0;
};

void ReadTree(const std::wstring& folder, std::vector<char>& buffer, ReadTally& tally) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileExW((folder + L"*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring entry = data.cFileName;
    if (entry == L"." || entry == L"..") continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      ReadTree(folder + entry + L"\\", buffer, tally);
      continue;
    }
    HANDLE file = CreateFileW((folder + entry).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) continue;
    DWORD got = 0;
    while (ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got > 0) {
      tally.bytes += got;
      ++tally.calls;
    }
    ++tally.calls;  // the one that met the end
    ++tally.files;
    CloseHandle(file);
  } while (FindNextFileW(find, &data));
  FindClose(find);
}

int Read(const std::wstring& folder) {
  std::vector<char> buffer(64 << 10);
  ReadTally tally;
  double u0, k0, u1, k1;
  ProcessTimes(u0, k0);
  const double t0 = bench::Seconds();
  ReadTree(WithSlash(folder), buffer, tally);
  const double wall = bench::Seconds() - t0;
  ProcessTimes(u1, k1);
  std::printf("read files %llu bytes %llu calls %llu wall %.3f user %.3f kernel %.3f\n", tally.files, tally.bytes, tally.calls,
              wall, u1 - u0, k1 - k0);
  return tally.files > 0 ? 0 : 1;
}

}  // namespace
}  // namespace benchbackup

int wmain(int argc, wchar_t** argv) {
  using namespace benchbackup;
  const std::wstring mode = argc > 1 ? argv[1] : L"";
  if (mode == L"backup" && argc == 7) return Backup(argv[2], argv[3], argv[4], argv[5], argv[6]);
  if (mode == L"restore" && argc == 4) return Restore(argv[2], argv[3]);
  if (mode == L"copy" && argc == 4) return Copy(argv[2], argv[3]);
  if (mode == L"calls" && argc >= 6) return Calls(argv[2], argv[3], argv[4], std::vector<std::wstring>(argv + 5, argv + argc));
  if (mode == L"read" && argc == 3) return Read(argv[2]);
  fwprintf(stderr, L"usage: bench_backup backup|restore|copy|calls|read ... (see the source)\n");
  return 2;
}
