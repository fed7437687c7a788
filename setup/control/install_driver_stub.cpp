// PLACEHOLDER until the install driver and the server selection are written: the form calls these
// entry points already. This file is replaced by the real ones; it installs nothing.
#include "setup/control/install_driver.h"
#include "setup/safeguards/server_select.h"

namespace setup {

// Only the driver's first step: hide the selection panel and take Edit1 as the install folder.
// The result code stays "99" (the run did not complete).
void RunInstall(SetupState& state, OperatorUi& ui) {
  ui.ShowSelectionPanel(false);
  state.folders.install = ui.InstallFolderText();
}

}  // namespace setup

namespace serverselect {

// No dialog yet: the server name and Edit3 are left as they are.
void SelectServer(std::wstring& /*serverName*/, setup::OperatorUi& /*ui*/) {}

}  // namespace serverselect
