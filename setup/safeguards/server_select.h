// The server selection: the network browse dialog behind "..." of the server group.
#pragma once
#include <string>

#include "setup/control/operator_ui.h"

namespace serverselect {

// Clears serverName, lets the operator pick a computer of the network, keeps its name and writes it
// to Edit3 (a cancelled dialog empties both).
void SelectServer(std::wstring& serverName, setup::OperatorUi& ui);

}  // namespace serverselect
