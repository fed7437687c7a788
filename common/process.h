// Starting programs and waiting for them; both programs use these for every program they start.
// Windows only.
#pragma once
#include <windows.h>

#include <string>

namespace proc {

// Starts a program without a console window: CreateProcessA with the command line converted to
// the ANSI code page, no separate program name, no handle inheritance, CREATE_NO_WINDOW, the
// caller's environment, current folder and start-up information. Returns the process handle (the
// caller closes it), or nullptr with the system error code in *error.
HANDLE StartNoWindow(const std::wstring& commandLine, DWORD* error);

// Waits until the process has ended, dispatching the thread's window messages meanwhile, so the
// window stays responsive and its handlers (modal boxes included) run. No time-out, no busy wait.
// A WM_QUIT received meanwhile is posted again after the wait.
void WaitWithMessages(HANDLE process);

}  // namespace proc
