// The launch flows: the command sections of Doorman.lst run for a button and edition, the setup
// engine's result codes read back and judged, the final report and the installer removal.
// Windows only.
#pragma once
#include <string>

#include "launcher/launcher_state.h"
#include "launcher/launcher_ui.h"
#include "launcher/list_rules.h"

namespace launcher {

// Runs the entries of the sections that the variant selects, each waited for. True when the list
// was read without an I/O error and every program given to the runner was started and has ended.
bool RunInstallFlow(LauncherState& state, launchlist::FlowVariant variant, LauncherUi& ui);

// Starts commandLine without a window and waits for its end with the window kept alive. False
// (after "プログラム" + commandLine + "を実行できません。") when it cannot be started.
bool RunProgram(const std::wstring& commandLine, LauncherUi& ui);

// True when no counted step failed (see launchlist::StepFailed).
bool CheckResults(const LauncherState& state);

// Starts <start folder>SWEEPER2.EXE <start folder>*.* n from the start folder; true when it was
// started and has ended.
bool RemoveInstaller(const LauncherState& state, LauncherUi& ui);

// The one closing message after a flow that reported true.
void GiveFinalReport(const LauncherState& state, LauncherUi& ui);

}  // namespace launcher
