// The install driver: one installation per start, called by the form after "実行" or right after
// the initialisation of an automatic run. The form closes when it returns.
#pragma once
#include <functional>

#include "setup/control/operator_ui.h"
#include "setup/control/setup_state.h"

namespace setup {

// The data backup as the driver runs it when CheckBox1 is ticked and Edit2 is not empty; Stagehand.exe
// binds it to the archiver. Result: 0 or less, go on; 99, the run ends (backup folder missing); any
// other value, the run ends (the operator has been shown the failure). An empty step refuses a
// ticked backup with "退避処理に失敗しました。" rather than installing without one.
using BackupStep = std::function<int()>;
void RunInstall(SetupState& state, OperatorUi& ui, const BackupStep& backup);

}  // namespace setup
