// A whole automatic install by Stagehand.exe of a setup list with 351 Copy commands of 1 MB files,
// against CopyFileW of the same files in this process; also the peak working set of Stagehand.exe,
// and for reference the same program with a one-command list and a program that only shows a
// full-screen window (what start-up and memory cost on this system before any work).
//   bench_install [DRIVE]   (install drive, default D:\; the medium lies on C:)
// Stagehand.exe, UNLHA32.DLL and bench_floor_window.exe must sit beside this program. Exit code 0 when both targets are
// met, 1 when one is missed, 2 when the benchmark could not run.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_util.h"
#include "test_files.h"

namespace benchinstall {
namespace {

constexpr int kFiles = 351;  // the most commands a setup list holds
constexpr DWORD kFileSize = 1u << 20;
constexpr int kRounds = 5;
constexpr double kRatioTarget = 1.5;
constexpr double kPeakTargetMb = 30.0;
constexpr DWORD kRunTimeoutMs = 600000;

// Folders of the bench only, so leftovers of an interrupted run can be removed without asking.
constexpr wchar_t kWork[] = L"C:\\stagehand_bench";
constexpr wchar_t kHolder[] = L"STAGEBENCH";
constexpr wchar_t kCopyFolder[] = L"STAGEBENCH_COPY";

struct Paths {
  std::wstring medium;   // C:\stagehand_bench\medium
  std::wstring result;   // the result file of Stagehand.exe
  std::wstring install;  // <drive>STAGEBENCH, where Stagehand.exe copies to
  std::wstring copy;     // <drive>STAGEBENCH_COPY, where this process copies to
};

struct EngineRun {
  double seconds = 0;
  SIZE_T peak = 0;            // bytes; 0 when the system did not tell
  bool peakAfterExit = false; // the figure includes a read after the process ended
};

std::wstring FileName(int i) {
  wchar_t b[16];
  swprintf(b, 16, L"f%03d.dat", i);
  return b;
}

using testfiles::RemoveTree;

bool WriteWhole(const std::wstring& path, const void* data, DWORD size) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD n = 0;
  const bool ok = WriteFile(h, data, size, &n, nullptr) && n == size;
  return CloseHandle(h) && ok;
}

std::string ReadWhole(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  std::string out;
  char buf[65536];
  DWORD n = 0;
  while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
  CloseHandle(h);
  return out;
}

bool CopyBeside(const std::wstring& self, const std::wstring& medium, const wchar_t* name) {
  if (CopyFileW((self + name).c_str(), (medium + L"\\" + name).c_str(), FALSE)) return true;
  fwprintf(stderr, L"cannot copy %ls from %ls (error %lu)\n", name, self.c_str(), GetLastError());
  return false;
}

// The medium: the program, its DLL, the setup list and 351 files of distinct pseudo-random bytes,
// so no two files and no two blocks are alike.
bool MakeMedium(const std::wstring& self, const Paths& p) {
  RemoveTree(kWork);
  if (!CreateDirectoryW(kWork, nullptr) || !CreateDirectoryW(p.medium.c_str(), nullptr)) {
    fwprintf(stderr, L"cannot create %ls (error %lu)\n", p.medium.c_str(), GetLastError());
    return false;
  }
  if (!CopyBeside(self, p.medium, L"Stagehand.exe") || !CopyBeside(self, p.medium, L"UNLHA32.DLL")) return false;
  std::vector<std::uint64_t> data(kFileSize / sizeof(std::uint64_t));
  for (int i = 1; i <= kFiles; ++i) {
    std::uint64_t x = 0x9E3779B97F4A7C15ull * static_cast<std::uint64_t>(i);
    for (auto& word : data) {
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      word = x;
    }
    const std::wstring name = FileName(i);
    if (!WriteWhole(p.medium + L"\\" + name, data.data(), kFileSize)) {
      fwprintf(stderr, L"cannot write %ls (error %lu)\n", name.c_str(), GetLastError());
      return false;
    }
  }
  return true;
}

// A setup list copying the first `files` files; plain-form commands, no backup, no VER.
bool WriteList(const Paths& p, int files) {
  std::string list = "[SETUP]\r\nTITLE=bench\r\nHOLDER=STAGEBENCH\\\r\n[COMMANDS]\r\n";
  for (int i = 1; i <= files; ++i) {
    const std::wstring name = FileName(i);
    list += "Copy=" + std::string(name.begin(), name.end()) + "\r\n";
  }
  return WriteWhole(p.medium + L"\\Stagehand.lst", list.data(), static_cast<DWORD>(list.size()));
}

// Every file arrived whole: sizes of all, bytes of the first, a middle and the last.
bool SameFiles(const Paths& p, const std::wstring& folder, int files) {
  for (int i = 1; i <= files; ++i) {
    WIN32_FILE_ATTRIBUTE_DATA a;
    const std::wstring path = folder + L"\\" + FileName(i);
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &a) || a.nFileSizeHigh != 0 ||
        a.nFileSizeLow != kFileSize) {
      fwprintf(stderr, L"%ls is missing or has the wrong size\n", path.c_str());
      return false;
    }
  }
  for (int i : {1, (files + 1) / 2, files}) {
    if (ReadWhole(folder + L"\\" + FileName(i)) != ReadWhole(p.medium + L"\\" + FileName(i))) {
      fwprintf(stderr, L"%ls\\%ls differs from the medium's\n", folder.c_str(), FileName(i).c_str());
      return false;
    }
  }
  return true;
}

SIZE_T PeakOf(HANDLE process) {
  PROCESS_MEMORY_COUNTERS c{};
  c.cb = sizeof c;
  return GetProcessMemoryInfo(process, &c, sizeof c) ? c.PeakWorkingSetSize : 0;
}

// Starts a program and waits for its end; its wall time and peak working set. The peak is polled
// while the program runs because Wine forgets the counters of a process once it has ended; on
// Windows the read after the end gives the whole peak.
bool RunProcess(std::wstring command, const std::wstring& folder, const wchar_t* name, EngineRun& run) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  const double t0 = bench::Seconds();
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi)) {
    fwprintf(stderr, L"cannot start %ls (error %lu)\n", name, GetLastError());
    return false;
  }
  CloseHandle(pi.hThread);
  SIZE_T peak = 0;
  DWORD waited = WAIT_TIMEOUT;
  const ULONGLONG deadline = GetTickCount64() + kRunTimeoutMs;
  while ((waited = WaitForSingleObject(pi.hProcess, 20)) == WAIT_TIMEOUT && GetTickCount64() < deadline)
    peak = std::max(peak, PeakOf(pi.hProcess));
  run.seconds = bench::Seconds() - t0;
  if (waited != WAIT_OBJECT_0) {
    TerminateProcess(pi.hProcess, 99);
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hProcess);
    fwprintf(stderr, L"%ls did not end within %lu s\n", name, kRunTimeoutMs / 1000);
    return false;
  }
  const SIZE_T atEnd = PeakOf(pi.hProcess);
  run.peakAfterExit = atEnd != 0;
  run.peak = std::max(peak, atEnd);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  if (code != 0) fwprintf(stderr, L"%ls ended with %lu\n", name, code);
  return code == 0;
}

// One automatic run of Stagehand.exe with a list of the first `files` files.
bool RunEngine(const std::wstring& drive, const Paths& p, int files, EngineRun& run) {
  if (!WriteList(p, files)) {
    fwprintf(stderr, L"cannot write the setup list (error %lu)\n", GetLastError());
    return false;
  }
  RemoveTree(p.install);
  DeleteFileW(p.result.c_str());
  const std::wstring command = L"\"" + p.medium + L"\\Stagehand.exe\" " + drive + L" \"" + p.result + L"\" 1";
  if (!RunProcess(command, p.medium, L"Stagehand.exe", run)) return false;
  wchar_t code[16] = {};
  GetPrivateProfileStringW(L"Cond", L"1", L"<none>", code, 16, p.result.c_str());
  if (std::wstring(code) != L"00") {
    fwprintf(stderr, L"Stagehand.exe reported %ls instead of 00\n", code);
    return false;
  }
  return SameFiles(p, p.install, files);
}

// What any program costs here before doing work: a full-screen window with the system libraries
// Stagehand.exe loads, painted once.
bool RunFloor(const std::wstring& self, EngineRun& run) {
  return RunProcess(L"\"" + self + L"bench_floor_window.exe\"", self, L"bench_floor_window.exe", run);
}

bool RunPlatformCopy(const Paths& p, double& seconds) {
  RemoveTree(p.copy);
  const double t0 = bench::Seconds();
  bool ok = CreateDirectoryW(p.copy.c_str(), nullptr);
  for (int i = 1; ok && i <= kFiles; ++i) {
    const std::wstring name = L"\\" + FileName(i);
    ok = CopyFileW((p.medium + name).c_str(), (p.copy + name).c_str(), FALSE);
  }
  seconds = bench::Seconds() - t0;
  if (!ok) fwprintf(stderr, L"the platform copy failed (error %lu)\n", GetLastError());
  return ok && SameFiles(p, p.copy, kFiles);
}

double Fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::wstring List(const std::vector<double>& v) {
  std::wstring s;
  for (double x : v) {
    wchar_t b[32];
    swprintf(b, 32, L"%ls%.2f", s.empty() ? L"" : L" ", x);
    s += b;
  }
  return s;
}

int Run(const std::wstring& drive) {
  wchar_t module[MAX_PATH];
  const std::wstring exe(module, GetModuleFileNameW(nullptr, module, MAX_PATH));
  const std::wstring self = exe.substr(0, exe.find_last_of(L'\\') + 1);
  const Paths p{std::wstring(kWork) + L"\\medium", std::wstring(kWork) + L"\\result.ini", drive + kHolder,
                drive + kCopyFolder};
  // An automatic run creates the data folder on the install drive when no fixed drive has one.
  const std::wstring dataFolder = drive + L"VORNICK_SYS";
  const bool hadDataFolder = GetFileAttributesW(dataFolder.c_str()) != INVALID_FILE_ATTRIBUTES;

  bool ok = MakeMedium(self, p);
  std::vector<double> engine, platform, startup, floor;
  SIZE_T peak = 0, peakOne = 0, peakFloor = 0;
  bool peakAfterExit = true;
  // Alternating, so caches and the load of other processes fall on both sides alike.
  for (int round = 0; ok && round < kRounds; ++round) {
    EngineRun run, one, bare;
    double seconds = 0;
    ok = RunEngine(drive, p, kFiles, run) && RunPlatformCopy(p, seconds) && RunEngine(drive, p, 1, one) &&
         RunFloor(self, bare);
    engine.push_back(run.seconds);
    platform.push_back(seconds);
    startup.push_back(one.seconds);
    floor.push_back(bare.seconds);
    peak = std::max(peak, run.peak);
    peakOne = std::max(peakOne, one.peak);
    peakFloor = std::max(peakFloor, bare.peak);
    peakAfterExit = peakAfterExit && run.peakAfterExit;
  }
  RemoveTree(p.install);
  RemoveTree(p.copy);
  RemoveTree(kWork);
  if (!hadDataFolder) RemoveDirectoryW(dataFolder.c_str());  // only when the run left it empty
  if (!ok) return 2;
  if (peak == 0) {
    fwprintf(stderr, L"the system told no working set of Stagehand.exe\n");
    return 2;
  }

  const double e = Median(engine), c = Median(platform), ratio = e / c;
  const double peakMb = static_cast<double>(peak) / (1 << 20);
  const bool ratioOk = ratio <= kRatioTarget, peakOk = peakMb < kPeakTargetMb;
  wprintf(L"install of %d x 1 MB files to %ls, medians of %d alternating rounds:\n", kFiles, drive.c_str(), kRounds);
  wprintf(L"  Stagehand.exe automatic run: %.2f s   (rounds %ls)\n", e, List(engine).c_str());
  wprintf(L"  CopyFileW in one process:    %.2f s   (rounds %ls)\n", c, List(platform).c_str());
  wprintf(L"  ratio %.2f (target <= %.1f): %ls\n", ratio, kRatioTarget, ratioOk ? L"pass" : L"FAIL");
  // The same program with a one-command list: what start-up and end cost, and the working set
  // that is not the copying's; the rest is the price of each command against a bare copy.
  const double one = Median(startup);
  const double perCommand = (e - one) / (kFiles - 1) * 1000, perFile = c / kFiles * 1000;
  wprintf(L"  for reference, Stagehand.exe with one Copy command: %.2f s (rounds %ls), peak working set %.1f MB\n",
          one, List(startup).c_str(), static_cast<double>(peakOne) / (1 << 20));
  wprintf(L"  for reference, each further Copy command %.2f ms against %.2f ms a file for CopyFileW: %.2f times\n",
          perCommand, perFile, perCommand / perFile);
  // The same from the fastest round of each: the load of other processes only ever adds time.
  const double bestCommand = (Fastest(engine) - Fastest(startup)) / (kFiles - 1) * 1000;
  const double bestFile = Fastest(platform) / kFiles * 1000;
  wprintf(L"  for reference, the same from the fastest rounds: %.2f ms against %.2f ms: %.2f times\n", bestCommand,
          bestFile, bestCommand / bestFile);
  wprintf(L"  for reference, a program that only shows a full-screen window with the same system libraries: "
          L"%.2f s (rounds %ls), peak working set %.1f MB\n",
          Median(floor), List(floor).c_str(), static_cast<double>(peakFloor) / (1 << 20));
  wprintf(L"  peak working set of Stagehand.exe %.1f MB, highest of the rounds%ls (target < %.0f MB): %ls\n", peakMb,
          peakAfterExit ? L"" : L", polled every 20 ms", kPeakTargetMb, peakOk ? L"pass" : L"FAIL");
  return ratioOk && peakOk ? 0 : 1;
}

}  // namespace
}  // namespace benchinstall

int wmain(int argc, wchar_t** argv) {
  std::wstring drive = argc > 1 ? argv[1] : L"D:\\";
  if (drive.back() != L'\\') drive += L'\\';
  return benchinstall::Run(drive);
}
