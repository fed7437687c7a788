#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "common/process.h"
#include "sandbox.h"

namespace {

std::wstring ChildPath() {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path = self;
  return path.substr(0, path.find_last_of(L'\\') + 1) + L"common_test_child.exe";
}

DWORD ExitCodeOf(HANDLE process) {
  DWORD code = 12345;
  GetExitCodeProcess(process, &code);
  return code;
}

ULONGLONG CpuTime100ns() {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  const auto value = [](FILETIME t) { return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  return value(kernel) + value(user);
}

int g_ticks = 0;
void CALLBACK CountTick(HWND, UINT, UINT_PTR, DWORD) { ++g_ticks; }

// The wait returns only after the process has ended, dispatches the thread's messages meanwhile
// (a timer keeps firing) and burns no CPU while waiting.
TEST(Process, WaitDispatchesMessagesWithoutBurningCpu) {
  DWORD error = 1;
  HANDLE process = proc::StartNoWindow(L"\"" + ChildPath() + L"\" 1000 3", &error);
  ASSERT_NE(process, nullptr) << "error " << error;
  EXPECT_EQ(error, 0u);
  g_ticks = 0;
  const UINT_PTR timer = SetTimer(nullptr, 0, 50, CountTick);
  const ULONGLONG cpuBefore = CpuTime100ns();
  const ULONGLONG started = GetTickCount64();
  proc::WaitWithMessages(process);
  const ULONGLONG elapsed = GetTickCount64() - started;
  const ULONGLONG cpuMs = (CpuTime100ns() - cpuBefore) / 10000;
  KillTimer(nullptr, timer);
  EXPECT_EQ(WaitForSingleObject(process, 0), WAIT_OBJECT_0);
  EXPECT_EQ(ExitCodeOf(process), 3u);
  EXPECT_GE(g_ticks, 5) << "messages were not dispatched during the wait";
  EXPECT_LT(cpuMs, elapsed / 4) << "the wait used " << cpuMs << " ms of CPU in " << elapsed << " ms";
  CloseHandle(process);
}

// Console programs start from a command line that the system parses: a system program, and a
// program in a folder with a Japanese name (the command line goes through the ANSI code page).
TEST(Process, ConsoleProgramsRunToTheirExitCode) {
  commontest::Sandbox box;
  const std::wstring folder = box.Path(L"テスト表示");
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  const std::wstring copy = folder + L"\\child.exe";
  ASSERT_TRUE(CopyFileW(ChildPath().c_str(), copy.c_str(), FALSE));
  const struct {
    std::wstring commandLine;
    DWORD exitCode;
  } cases[] = {
      {L"cmd /c exit 3", 3},
      {L"\"" + copy + L"\" 0 7", 7},
  };
  for (const auto& c : cases) {
    DWORD error = 1;
    HANDLE process = proc::StartNoWindow(c.commandLine, &error);
    ASSERT_NE(process, nullptr) << "error " << error;
    proc::WaitWithMessages(process);
    EXPECT_EQ(ExitCodeOf(process), c.exitCode);
    CloseHandle(process);
  }
}

TEST(Process, MissingProgramGivesTheErrorCode) {
  commontest::Sandbox box;
  DWORD error = 0;
  EXPECT_EQ(proc::StartNoWindow(L"\"" + box.Path(L"nosuch.exe") + L"\" 1", &error), nullptr);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// A WM_QUIT taken from the queue during the wait is posted again afterwards, so the program's
// own loop still ends.
TEST(Process, QuitDuringTheWaitIsKept) {
  DWORD error = 0;
  HANDLE process = proc::StartNoWindow(L"\"" + ChildPath() + L"\" 200 0", &error);
  ASSERT_NE(process, nullptr);
  PostQuitMessage(5);
  proc::WaitWithMessages(process);
  EXPECT_EQ(WaitForSingleObject(process, 0), WAIT_OBJECT_0);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 5u);
  CloseHandle(process);
}

constexpr wchar_t kBoxCaption[] = L"common wait test";
int g_boxResult = 0;
bool g_boxOpened = false;

void CALLBACK CloseBox(HWND, UINT, UINT_PTR id, DWORD) {
  if (HWND box = FindWindowW(L"#32770", kBoxCaption)) {
    KillTimer(nullptr, id);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
  }
}

void CALLBACK OpenBox(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  if (g_boxOpened) return;
  g_boxOpened = true;
  SetTimer(nullptr, 0, 100, CloseBox);
  g_boxResult = MessageBoxW(nullptr, L"待機中のメッセージ", kBoxCaption, MB_OK | MB_ICONINFORMATION);
}

// A modal message box opened by a handler during the wait works (its own loop runs, it is
// answered) and the wait ends after it, when the process has ended meanwhile.
TEST(Process, ModalBoxFromAHandlerDuringTheWait) {
  DWORD error = 0;
  HANDLE process = proc::StartNoWindow(L"\"" + ChildPath() + L"\" 300 0", &error);
  ASSERT_NE(process, nullptr);
  g_boxOpened = false;
  g_boxResult = 0;
  SetTimer(nullptr, 0, 50, OpenBox);
  proc::WaitWithMessages(process);
  EXPECT_TRUE(g_boxOpened);
  EXPECT_EQ(g_boxResult, IDOK);
  EXPECT_EQ(WaitForSingleObject(process, 0), WAIT_OBJECT_0);
  CloseHandle(process);
}

}  // namespace
