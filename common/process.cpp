#include "common/process.h"

#include <vector>

#include "common/text.h"

namespace proc {

HANDLE StartNoWindow(const std::wstring& commandLine, DWORD* error) {
  // CreateProcessA may write into the command line, so it gets its own buffer.
  const std::string ansi = text::ToAnsi(commandLine);
  std::vector<char> buffer(ansi.begin(), ansi.end());
  buffer.push_back('\0');

  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  GetStartupInfoA(&startup);
  PROCESS_INFORMATION info{};
  if (!CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &startup, &info)) {
    if (error) *error = GetLastError();
    return nullptr;
  }
  CloseHandle(info.hThread);
  if (error) *error = ERROR_SUCCESS;
  return info.hProcess;
}

void WaitWithMessages(HANDLE process) {
  bool quit = false;
  WPARAM quitCode = 0;
  for (;;) {
    // MWMO_INPUTAVAILABLE: also wake for messages that a nested loop (a modal box opened by a
    // handler) looked at but left in the queue; without it such input would wait for new input.
    const DWORD r = MsgWaitForMultipleObjectsEx(1, &process, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (r != WAIT_OBJECT_0 + 1) break;  // the process ended, or the handle is unusable
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // Ending the program's loop here would leave the process unwaited; pass it on afterwards.
        quit = true;
        quitCode = msg.wParam;
        continue;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  if (quit) PostQuitMessage(static_cast<int>(quitCode));
}

}  // namespace proc
