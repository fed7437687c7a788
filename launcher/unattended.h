// A run of the launcher from the command line: the deploy log with the run's start and end, the
// environment the started programs get, the checks before the requested flow, and the unattended
// run with /quiet that shows nothing and answers every box with its default. Windows only.
#pragma once
#include <string>

#include "common/deploy_log.h"
#include "launcher/command_line.h"
#include "launcher/launcher_state.h"
#include "launcher/launcher_ui.h"
#include "launcher/list_rules.h"

namespace launcher {

// Writes a box's text to the log, before it is shown.
void LogBoxText(const deploylog::DeployLog& log, const std::wstring& text, BoxIcon icon, const std::wstring& caption);
// Writes the answer to a box (its only button, OK) once it is given; taken by itself when nobody
// is at the screen.
void LogBoxAnswer(const deploylog::DeployLog& log, bool byItself);
// A box that nobody sees: its text and the default answer.
void LogBox(const deploylog::DeployLog& log, const std::wstring& text, BoxIcon icon, const std::wstring& caption);

// The text of the box (or log line) when another installation holds the install lock.
inline constexpr wchar_t kBusyText[] = L"別のインストールが実行中です。終了してから実行して下さい。";

// The operator of an unattended run: nobody is at the screen, so nothing is shown; each box goes
// to the deploy log with the answer taken.
class QuietUi : public LauncherUi {
 public:
  QuietUi(const deploylog::DeployLog& log, bool prefectural) : log_(log), prefectural_(prefectural) {}
  void ShowMessage(const std::wstring& text, BoxIcon icon, const std::wstring& caption = kCaption) override {
    LogBox(log_, text, icon, caption);
  }
  bool PrefecturalEdition() const override { return prefectural_; }
  void Log(const std::wstring& line) override { log_.Append(line); }
  bool Attended() const override { return false; }
  void ShowWithoutLog(const std::wstring&, BoxIcon) override {}

 private:
  const deploylog::DeployLog& log_;
  bool prefectural_;
};

// False when nobody can see this program's windows: on a window station that is not shown (a
// service's, as deployment systems start programs) or in session 0, where only services run.
bool ScreenIsSeen();

// The folder of Doorman.exe itself, with a trailing backslash.
std::wstring ProgramFolder();

// The deploy log of a run from the command line: /log: (a relative path below the default log's
// folder), else the default place.
deploylog::DeployLog OpenDeployLog(const Switches& switches);

// The first lines of a run: what was asked, on which PC, by whom, from which medium.
void LogRunStart(const deploylog::DeployLog& log, const Switches& switches);
// The last lines: the exit code, then what happened (installed, nothing to do, refused, failed).
void LogRunEnd(const deploylog::DeployLog& log, int exitCode, Outcome outcome);

// Sets VARNEL_UNATTENDED, VARNEL_DEPLOY_LOG and VARNEL_BACKUP for the programs the launcher starts
// (they inherit its environment); without switches the three are removed, so a value left in the
// caller's environment does not make the setup engine run unattended under a person's eyes.
void SetChildEnvironment(const Switches* switches, const std::wstring& logPath);

// After the start-up, whether the flow asked for may run: kExitDone when it may, otherwise the
// exit code (the start-up's messages were shown; a medium that does not offer the flow, or a
// maintenance install without the product settings file, is said here).
int CheckRequestedFlow(const LauncherState& state, bool usable, launchlist::FlowVariant variant, LauncherUi& ui);

launchlist::FlowVariant VariantOf(RunMode mode);

// The whole run with /quiet: start-up, flow and final report with no window and no box. Returns
// the exit code; the deploy log's start and end lines are the caller's.
int RunQuiet(const Switches& switches, const deploylog::DeployLog& log, Outcome* outcome);

}  // namespace launcher
