// One install at a time on a machine: a named mutex in the global namespace, taken by the launcher
// in every mode and by the setup engine when it is started by itself, plus a small named section
// that names the holder (process id and program) for the refusal's log line. Windows only.
//
// The setup engine that the launcher starts runs under the launcher's lock: it finds the lock held
// by its parent process (the holder's id in the section is the id of the process that created it)
// and goes on without taking it.
#pragma once
#include <windows.h>

#include <string>

namespace installlock {

inline constexpr wchar_t kMutexName[] = L"Global\\VarnelInstallLock";
inline constexpr wchar_t kHolderSectionName[] = L"Global\\VarnelInstallHolder";

// The exit code of a run that found another install running ("another installation is in
// progress"; deployment systems retry it by default).
inline constexpr int kBusyExitCode = 1618;

struct Holder {
  DWORD processId = 0;   // 0 when the holder cannot be told
  std::wstring program;  // its program file name
};

// "Doorman.exe（プロセス ID 1234）", or "不明" when the holder cannot be told.
std::wstring Describe(const Holder& holder);

// The holder named in the section, when there is one.
Holder CurrentHolder();

// The id of the process that started this one, 0 when it cannot be told.
DWORD ParentProcessId();

class InstallLock {
 public:
  InstallLock() = default;
  ~InstallLock();
  InstallLock(const InstallLock&) = delete;
  InstallLock& operator=(const InstallLock&) = delete;

  // Takes the lock for this process (program names it in the section). False when another
  // process holds it, with that holder in *holder. A lock left by a process that ended without
  // releasing it (killed at a time limit) is taken over.
  bool Take(Holder* holder);
  bool Held() const { return owned_; }

 private:
  HANDLE mutex_ = nullptr;
  HANDLE section_ = nullptr;
  bool owned_ = false;
};

// For the setup engine: true when the lock is held by the process that started us (the launcher),
// so the engine runs under it.
bool HeldByParent();

}  // namespace installlock
