// CPU time that RunAndWait uses while a started program runs for 5 seconds.
//   bench_commands_wait            measures (starts itself with --sleep)
#include <string>

#include "bench_util.h"
#include "fake_operator.h"
#include "setup/commands/file_ops.h"

int wmain(int argc, wchar_t** argv) {
  if (argc > 2 && std::wstring(argv[1]) == L"--sleep") {
    Sleep(static_cast<DWORD>(_wtoi(argv[2])));
    return 0;
  }
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  // A window on this thread, so the wait has a message queue to watch as the form's would.
  HWND window = CreateWindowExW(0, L"STATIC", L"bench", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  fakes::FakeOperator ui;
  std::wstring pending;
  const double cpu0 = bench::CpuSeconds(), t0 = bench::Seconds();
  if (!fileops::RunAndWait(L"\"" + std::wstring(self) + L"\" --sleep 5000", ui, pending)) {
    fwprintf(stderr, L"the program did not start (error %lu): %ls\n", GetLastError(), self);
    return 1;
  }
  const double cpu = bench::CpuSeconds() - cpu0, wall = bench::Seconds() - t0;
  wprintf(L"wait for a 5 s program: wall %.2f s, CPU of the waiting program %.3f s, CPU/wall %.4f (goal CPU < 0.1 s)\n",
          wall, cpu, cpu / wall);
  DestroyWindow(window);
  return 0;
}
