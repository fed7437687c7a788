// The install driver: one installation per start, called by the form after "実行" or right after
// the initialisation of an automatic run. The form closes when it returns.
#pragma once
#include "setup/control/operator_ui.h"
#include "setup/control/setup_state.h"

namespace setup {

void RunInstall(SetupState& state, OperatorUi& ui);

}  // namespace setup
