// Stagehand.exe: one installation per start, on the single GUI thread; with VARNEL_UNATTENDED=1
// and arguments the same installation without any window. The exit code is the result code as a number.
#include <windows.h>
#include <objbase.h>

#include <exception>

#include "common/deploy_log.h"
#include "common/install_lock.h"
#include "setup/control/escaped_error.h"
#include "setup/control/form/stagehand_form.h"
#include "setup/control/startup_steps.h"
#include "setup/control/unattended_run.h"

namespace {

// Libraries loaded from here on come from the system folder only: the program runs with
// administrator rights from folders anyone may write to (a medium copied into Downloads).
// UNLHA32.DLL beside the program is bound at load time and is already in. Looked up, not imported:
// Windows 7 without update KB2533623 lacks the function and would not start the program at all.
void LoadLibrariesFromSystemFolderOnly() {
  using SetDirectories = BOOL(WINAPI*)(DWORD);
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (!kernel) return;
  const auto set = reinterpret_cast<SetDirectories>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
  if (set) set(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  LoadLibrariesFromSystemFolderOnly();
  // The shell's folder dialogs and shell links need COM on this thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const bool unattendedRun = unattended::RunsUnattended(GetCommandLineW());
  // The system's own boxes wait for a button too: "no disk in the drive" while the checks look at
  // every drive, and the report of a crash. Nobody would press them; the calls fail instead and a
  // crash ends the program (the launcher then finds no result and counts the step as failed).
  if (unattendedRun) SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  int exitCode = startup::kNoResultExitCode;
  setup::SetupState state;
  // One install at a time: started by the launcher, the engine runs under the launcher's lock;
  // started by itself, it takes the lock or ends at once without a result.
  installlock::InstallLock lock;
  installlock::Holder holder;
  if (!installlock::HeldByParent() && !lock.Take(&holder)) {
    if (unattendedRun) {
      const std::wstring logPath = deploylog::LogPathFromEnvironment();
      deploylog::DeployLog(logPath.empty() ? deploylog::DefaultLogPath() : logPath, L"Stagehand")
          .Append(L"別のインストールが実行中のため、何も実行しません（実行中：" + installlock::Describe(holder) + L"）。");
    } else {
      MessageBoxW(nullptr, L"別のインストールが実行中です。終了してから実行して下さい。", L"Stagehand",
                  MB_OK | MB_ICONWARNING);
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return installlock::kBusyExitCode;
  }
  try {
    if (unattendedRun) {
      exitCode = unattended::RunUnattended(state, GetCommandLineW(), &Unlha);
    } else {
      stagehand::TForm1 form(state);
      form.Window().ShowForm();
      winui::RunMessageLoop(form.Window());
      exitCode = startup::ExitCodeOf(state.resultCode);
    }
  } catch (...) {
    // The form's handlers catch what escapes a step; this is what escapes building the form.
    escaped::ReportEscapedErrorWithoutForm(std::current_exception(), GetCommandLineW(), !unattendedRun);
    exitCode = startup::ExitCodeOf(L"99");
  }
  // The version refusal keeps its result code "01" but says what it was through the exit code.
  if (state.versionRefused && state.resultCode == L"01") exitCode = deploylog::kEngineRefusedExitCode;
  if (SUCCEEDED(com)) CoUninitialize();
  return exitCode;
}
