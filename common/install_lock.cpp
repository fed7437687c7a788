#include "common/install_lock.h"

#include <sddl.h>
#include <tlhelp32.h>

#include "common/held_folder.h"

namespace installlock {

namespace {

constexpr DWORD kProgramChars = 64;

struct HolderRecord {
  DWORD processId;
  wchar_t program[kProgramChars];
};

std::wstring OwnProgramName() {
  wchar_t path[MAX_PATH * 2] = {};
  const DWORD n = GetModuleFileNameW(nullptr, path, ARRAYSIZE(path));
  const std::wstring full(path, n < ARRAYSIZE(path) ? n : 0);
  return full.substr(full.find_last_of(L'\\') + 1);
}

}  // namespace

std::wstring Describe(const Holder& holder) {
  if (holder.processId == 0) return L"不明";
  return (holder.program.empty() ? std::wstring(L"不明なプログラム") : holder.program) + L"（プロセス ID " +
         std::to_wstring(holder.processId) + L"）";
}

Holder CurrentHolder() {
  Holder holder;
  HANDLE section = OpenFileMappingW(FILE_MAP_READ, FALSE, kHolderSectionName);
  if (!section) return holder;
  if (const auto* record =
          static_cast<const HolderRecord*>(MapViewOfFile(section, FILE_MAP_READ, 0, 0, sizeof(HolderRecord)))) {
    holder.processId = record->processId;
    const wchar_t* end = record->program;
    while (end < record->program + kProgramChars && *end) ++end;
    holder.program.assign(record->program, end);
    UnmapViewOfFile(record);
  }
  CloseHandle(section);
  return holder;
}

DWORD ParentProcessId() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  DWORD parent = 0;
  const DWORD self = GetCurrentProcessId();
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == self) {
      parent = entry.th32ParentProcessID;
      break;
    }
  }
  CloseHandle(snapshot);
  return parent;
}

InstallLock::~InstallLock() {
  if (owned_) ReleaseMutex(mutex_);
  if (section_) CloseHandle(section_);
  if (mutex_) CloseHandle(mutex_);
}

bool InstallLock::Take(Holder* holder) {
  if (owned_) return true;
  // Only the system and the administrators may open the objects for more than waiting on them.
  heldfolder::ProtectedSecurity security;
  if (!mutex_) mutex_ = CreateMutexW(security.get(), FALSE, kMutexName);
  if (!mutex_) {
    // A mutex of that name that we may not open: someone else's, so not ours to run beside.
    if (holder) *holder = CurrentHolder();
    return false;
  }
  const DWORD waited = WaitForSingleObject(mutex_, 0);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    if (holder) *holder = CurrentHolder();
    return false;
  }
  owned_ = true;
  // The section lives as long as a process has it open: the holder keeps it to its end.
  section_ = CreateFileMappingW(INVALID_HANDLE_VALUE, security.get(), PAGE_READWRITE, 0, sizeof(HolderRecord),
                                kHolderSectionName);
  if (section_) {
    if (auto* record = static_cast<HolderRecord*>(MapViewOfFile(section_, FILE_MAP_WRITE, 0, 0, sizeof(HolderRecord)))) {
      *record = HolderRecord{};
      record->processId = GetCurrentProcessId();
      const std::wstring program = OwnProgramName();
      program.copy(record->program, kProgramChars - 1);
      UnmapViewOfFile(record);
    }
  }
  return true;
}

bool HeldByParent() {
  const DWORD parent = ParentProcessId();
  if (parent == 0) return false;
  HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, kMutexName);
  if (!mutex) return false;
  // Held (by anyone) and the section names our parent.
  const DWORD waited = WaitForSingleObject(mutex, 0);
  const bool held = waited == WAIT_TIMEOUT;
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) ReleaseMutex(mutex);
  CloseHandle(mutex);
  return held && CurrentHolder().processId == parent;
}

}  // namespace installlock
