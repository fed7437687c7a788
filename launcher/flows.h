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

// Runs the entries of the sections that the variant selects, each waited for. True when the list
// was read without an I/O error and every program given to the runner was started and has ended.
// An exception ends the flow with UnexpectedErrorMessage shown and false.
bool RunInstallFlow(LauncherState& state, launchlist::FlowVariant variant, LauncherUi& ui);

// Starts commandLine without a window and waits for its end with the window kept alive. False
// (after "プログラム" + commandLine + "を実行できません。") when it cannot be started. The program's
// exit code goes to *exitCode when asked for.
bool RunProgram(const std::wstring& commandLine, LauncherUi& ui, unsigned long* exitCode = nullptr);

// True when no counted step failed (see launchlist::StepFailed).
bool CheckResults(const LauncherState& state);

// Starts <start folder>SWEEPER2.EXE <start folder>*.* n from the start folder (both paths quoted
// when the folder holds a blank); true when it was started and ended with exit code 0, that is,
// it accepted the removal.
bool RemoveInstaller(const LauncherState& state, LauncherUi& ui);

// The one closing message after a flow that reported true; an exception shows
// UnexpectedErrorMessage instead.
void GiveFinalReport(const LauncherState& state, LauncherUi& ui);

// The Japanese message for an exception that reached the top of the launcher or of a flow.
std::wstring UnexpectedErrorMessage(std::exception_ptr error);

}  // namespace launcher
