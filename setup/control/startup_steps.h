// The parts of the setup engine's start-up that need no window: the command line, the drive list
// and the backup offer. The form and the unattended run both go through them. Windows only.
#pragma once
#include <optional>
#include <string>

#include "setup/control/drive_choice.h"
#include "setup/control/operator_ui.h"
#include "setup/control/setup_state.h"

namespace startup {

// None or exactly three arguments. Any other count shows "パラメータ数エラー" and leaves the run
// without arguments and without a result code: nothing is written to a result file and the
// program ends with kNoResultExitCode.
bool TakeCommandLine(setup::SetupState& state, const std::wstring& commandLine, setup::OperatorUi& ui);

// The drive list from the system's drive strings: CD-ROM and removable drives left out, the drive
// argument (else DRIVE=) preselected. Upper-cases HOLDER. Nothing when the system gives no drive
// strings ("使用可能なドライブを取得できません。" has been shown).
std::optional<drives::DriveChoice> SystemDriveChoice(setup::SetupState& state, setup::OperatorUi& ui);

// The form offers the backup check box only when the list names an archive and something to save.
bool BackupOffered(const setup::SetupList& list);

// Stagehand.exe's exit code: the result code as a number ("00" -> 0, "99" -> 99), or
// kNoResultExitCode when the run ended without one (a refused command line, a window closed before
// the start-up ran).
inline constexpr int kNoResultExitCode = 98;
int ExitCodeOf(const std::wstring& resultCode);

}  // namespace startup
