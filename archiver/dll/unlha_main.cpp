// UNLHA32.DLL entry point: int WINAPI Unlha(HWND, LPCSTR, LPSTR, DWORD), exported undecorated
// through unlha32.def.
#include <windows.h>

#include <atomic>
#include <cstring>
#include <new>

#include "kept_threads.h"
#include "lzh_archive.h"
#include "unlha_commands.h"
#include "unlha_errors.h"

namespace {

HMODULE ThisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ThisModule), &module);
  return module;
}

// Cut to the buffer and always NUL-terminated when there is room for one byte.
void PutOutput(LPSTR output, DWORD size, const std::string& text) {
  if (!output || size == 0) return;
  std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(output, text.data(), n);
  output[n] = '\0';
}

unlha::Outcome Dispatch(LPCSTR line, bool& add) {
  auto command = unlha::ParseCommand(line ? line : "");
  if (!command) return {unlha::kErrorCommandName, "unknown command or switch"};
  add = command->kind == unlha::Command::Kind::kAdd;
  if (add) return unlha::RunAdd(*command);
  return unlha::RunMakeSfx(*command, ThisModule());
}

}  // namespace

extern "C" __declspec(dllexport) int WINAPI Unlha(HWND window, LPCSTR line, LPSTR output, DWORD size) {
  // One call at a time: the archive and temporary files are not shared between calls.
  static std::atomic<bool> busy{false};
  if (busy.exchange(true)) {
    PutOutput(output, size, "UNLHA32.DLL is already running");
    return unlha::kErrorAlreadyRunning;
  }
  const bool disable = window && IsWindowEnabled(window);
  if (disable) EnableWindow(window, FALSE);
  unlha::Outcome outcome{unlha::kOk, {}};
  bool add = false;
  lzh::UseHelperThreads(&unlha::KeptThreads());
  try {
    outcome = Dispatch(line, add);
  } catch (const std::bad_alloc&) {
    outcome = {unlha::kErrorMoreHeapMemory, "out of memory"};
  } catch (...) {
    outcome = {unlha::kErrorCannotWrite, "unexpected failure"};
  }
  // Kept only while adds follow one another: a failed add ends the backup, the convert is its last call.
  if (outcome.code != unlha::kOk || !add) {
    lzh::ReleaseKeptBuffers();
    unlha::ReleaseKeptThreads();
  }
  if (disable) EnableWindow(window, TRUE);
  PutOutput(output, size, outcome.message);
  busy = false;
  return outcome.code;
}
