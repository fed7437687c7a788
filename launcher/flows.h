// The launch flows: the command sections of Doorman.lst run for a button and edition, the setup
// engine's result codes read back and judged, the final report and the installer removal.
// Windows only.
#pragma once
#include <exception>
#include <string>

#include "launcher/launcher_state.h"
#include "launcher/launcher_ui.h"
#include "launcher/list_rules.h"

namespace launcher {

enum class FlowResult {
  Completed,      // the list was read and every program given to the runner was started and ended
  ListError,      // an I/O error on the launcher list (its message shown)
  ProgramFailed,  // a program could not be started (its message shown); the others still ran
  InternalError,  // an exception (UnexpectedErrorMessage shown)
  ResultFileStuck,  // an old result file could not be deleted (said); nothing run
};

// Runs the entries of the sections that the variant selects, each waited for, from the folder
// the launcher was started from. Each step goes to ui.Log.
FlowResult RunFlowSteps(LauncherState& state, launchlist::FlowVariant variant, LauncherUi& ui);

// RunFlowSteps reporting true when it completed.
bool RunInstallFlow(LauncherState& state, launchlist::FlowVariant variant, LauncherUi& ui);

// The flow, then the final report when it completed; returns the launcher's exit code.
int RunFlowAndReport(LauncherState& state, launchlist::FlowVariant variant, LauncherUi& ui,
                     Outcome* outcome = nullptr);

// Starts commandLine without a window and waits for its end with the window kept alive. False
// (after "プログラム" + commandLine + "を実行できません。") when it cannot be started. The program's
// exit code goes to *exitCode when asked for.
bool RunProgram(const std::wstring& commandLine, LauncherUi& ui, unsigned long* exitCode = nullptr);

// What the counted steps did. A step fails as launchlist::StepFailed says; the code of a step the
// engine ran is its result file's, unless the engine's exit code stands for another code: then
// the exit code is followed (logged). Each step's code goes to ui.Log when a ui is given.
Outcome JudgeResults(const LauncherState& state, LauncherUi* ui = nullptr);

// True when no counted step failed.
bool CheckResults(const LauncherState& state, LauncherUi* ui = nullptr);

// The remover's exit code for a folder that cannot be written (a CD-ROM): there is nothing it may
// delete there, which is no failure of the install.
inline constexpr unsigned long kRemoverReadOnlyMedium = 3;

enum class Removal { Removed, ReadOnlyMedium, Failed };

// Starts <start folder>SWEEPER2.EXE <start folder>*.* n from the start folder (both paths quoted
// when the folder holds a blank). Removed when it was started and ended with exit code 0 (it
// accepted the removal), ReadOnlyMedium for its read-only refusal, else Failed.
Removal RemoveInstaller(const LauncherState& state, LauncherUi& ui);

// The one closing message after a flow that completed; an exception shows UnexpectedErrorMessage
// instead. Returns the exit code that the message stands for.
int GiveFinalReport(const LauncherState& state, LauncherUi& ui, Outcome* outcome = nullptr);

// The Japanese message for an exception that reached the top of the launcher or of a flow.
std::wstring UnexpectedErrorMessage(std::exception_ptr error);

}  // namespace launcher
