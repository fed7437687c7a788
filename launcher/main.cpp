// Doorman.exe: the launcher the operator starts from the install medium.
#include <windows.h>

#include <exception>

#include "common/install_lock.h"
#include "launcher/command_line.h"
#include "launcher/flows.h"
#include "launcher/form.h"
#include "launcher/unattended.h"

namespace {

// Libraries loaded after start-up come from the system folder only, never from beside the
// program (a medium copied into Downloads may hold a planted DLL). Looked up at run time: Windows
// 7 has the call only with its update KB2533623.
void LoadSystemLibrariesFromSystemFolder() {
  using SetDirectories = BOOL(WINAPI*)(DWORD);
  const auto call = reinterpret_cast<SetDirectories>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
  if (call) call(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

// A run from the command line: the deploy log is written from its first line to its exit code.
int RunFromCommandLine(const launcher::Switches& switches, bool parsed, const std::wstring& reason) {
  using namespace launcher;
  const deploylog::DeployLog log = OpenDeployLog(switches);
  LogRunStart(log, switches);
  // A box goes to the log before it is shown; its answer only once it was given.
  const auto box = [&](const std::wstring& text, BoxIcon icon, UINT style) {
    LogBoxText(log, text, icon, kCaption);
    if (!switches.quiet) MessageBoxW(nullptr, text.c_str(), kCaption, style);
    LogBoxAnswer(log, switches.quiet);
  };
  int code = kExitInternal;
  Outcome outcome = Outcome::None;
  installlock::InstallLock lock;
  try {
    installlock::Holder holder;
    if (!parsed) {
      box(CommandLineErrorText(reason), BoxIcon::Error, MB_OK | MB_ICONERROR);
      code = kExitCommandLine;
    } else if (switches.mode == RunMode::Usage) {
      box(UsageText(), BoxIcon::Information, MB_OK | MB_ICONINFORMATION);
      code = kExitDone;
    } else if (!lock.Take(&holder)) {
      log.Append(L"別のインストールが実行中のため、何も実行しません（実行中：" + installlock::Describe(holder) + L"）。");
      box(kBusyText, BoxIcon::Warning, MB_OK | MB_ICONWARNING);
      code = kExitBusy;
    } else {
      SetChildEnvironment(&switches, log.EffectivePath());
      if (switches.quiet) {
        code = RunQuiet(switches, log, &outcome);
      } else {
        DoormanForm form;
        form.StartByItself(switches, log);
        code = form.Run();
        outcome = form.LastOutcome();
      }
    }
  } catch (...) {
    box(UnexpectedErrorMessage(std::current_exception()), BoxIcon::Error, MB_OK | MB_ICONERROR);
    code = kExitInternal;
  }
  LogRunEnd(log, code, outcome);
  return code;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  LoadSystemLibrariesFromSystemFolder();
  launcher::Switches switches;
  std::wstring reason;
  bool parsed = false;
  try {
    parsed = launcher::ParseSwitches(launcher::ArgumentsAfterProgram(GetCommandLineW()), switches, &reason);
    if (!switches.quiet && !launcher::ScreenIsSeen()) {
      // Started by a service without /quiet: a form or a box would wait for a button that nobody
      // can ever press, until the deployment system gives up. Refused at once, in the log only.
      if (parsed && switches.mode != launcher::RunMode::Usage) {
        parsed = false;
        reason = L"画面を表示できない環境で起動されました。/quiet を指定して下さい。";
      }
      switches.quiet = true;
    }
    if (switches.quiet) {
      // Nobody is at the screen: no system box for a drive without a disk, in this program or in
      // the ones it starts (they inherit the mode).
      SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    }
    if (!parsed || switches.mode != launcher::RunMode::Form) return RunFromCommandLine(switches, parsed, reason);
    // One install at a time, also from the form.
    installlock::InstallLock lock;
    if (!lock.Take(nullptr)) {
      MessageBoxW(nullptr, launcher::kBusyText, launcher::kCaption, MB_OK | MB_ICONWARNING);
      return launcher::kExitBusy;
    }
    launcher::SetChildEnvironment(nullptr, {});
    launcher::DoormanForm form;
    return form.Run();
  } catch (...) {
    // Nothing may end the launcher without a word; the form may be gone, so the box has no owner.
    if (!switches.quiet)
      MessageBoxW(nullptr, launcher::UnexpectedErrorMessage(std::current_exception()).c_str(), launcher::kCaption,
                  MB_OK | MB_ICONERROR);
    return launcher::kExitInternal;
  }
}
