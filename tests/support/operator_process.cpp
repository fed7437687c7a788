// Starting programs and waiting for their end.
#include <cstdio>
#include <vector>

#include "operator.h"
#include "test_io.h"

namespace op {

// Start hands the new process handle to a Process, its sole owner, and the waits and the
// termination all work on that handle. A null handle marks an empty Process; moving leaves the
// source null, so the handle is closed once.
Process::Process(Process&& other) noexcept : handle_(other.handle_), id_(other.id_) {
  other.handle_ = nullptr;
  other.id_ = 0;
}

Process& Process::operator=(Process&& other) noexcept {
  // Without this check a self-assignment would end the very program it should keep.
  if (this != &other) {
    this->~Process();
    handle_ = other.handle_;
    id_ = other.id_;
    other.handle_ = nullptr;
    other.id_ = 0;
  }
  return *this;
}

Process::~Process() {
  if (handle_) {
    // A test that failed half-way must not leave its program running into the next test.
    if (IsRunning()) {
      TerminateProcess(handle_, 1);
      // TerminateProcess returns before the program is gone, hence the bounded wait.
      WaitForSingleObject(handle_, 5000);
    }
    CloseHandle(handle_);
  }
}

// A zero timeout only asks: WAIT_TIMEOUT means the process has not ended.
bool Process::IsRunning() const { return handle_ && WaitForSingleObject(handle_, 0) == WAIT_TIMEOUT; }

std::optional<DWORD> Process::WaitForExit(Millis bound) const {
  if (!handle_ || WaitForSingleObject(handle_, static_cast<DWORD>(bound.count())) != WAIT_OBJECT_0) {
    return std::nullopt;
  }
  DWORD code = 0;
  GetExitCodeProcess(handle_, &code);
  return code;
}

void Process::Terminate(UINT exitCode) {
  if (IsRunning()) {
    TerminateProcess(handle_, exitCode);
    WaitForSingleObject(handle_, 5000);
  }
}

Process Start(const std::wstring& commandLine, const std::wstring& workingFolder) {
  PROCESS_INFORMATION info{};
  if (!testfiles::StartProgram(nullptr, commandLine, workingFolder.empty() ? nullptr : workingFolder.c_str(), info))
    return Process();
  CloseHandle(info.hThread);
  return Process(info.hProcess, info.dwProcessId);
}

std::wstring TestProgramFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD got = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A full buffer means the path was cut off, so the size doubles, 260 to 520, and the call
    // repeats.
    if (got < path.size()) {
      path.resize(got);
      break;
    }
    path.resize(path.size() * 2);
  }
  return path.substr(0, path.find_last_of(L"\\/") + 1);
}

}  // namespace op
