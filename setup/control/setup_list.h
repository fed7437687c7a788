// Loading Stagehand.lst from the setup engine's own folder. Windows only.
#pragma once
#include <string>

#include "setup/control/operator_ui.h"
#include "setup/control/setup_state.h"

namespace setuplist {

// Source folder := folder of the running program file with a trailing backslash, then
// LoadSetupListFrom(source folder). Called once per start.
bool LoadSetupList(setup::SetupList& list, std::wstring& sourceFolder, std::wstring& pendingMessage,
                   setup::OperatorUi& ui);

// Reads sourceFolder + "Stagehand.lst" into list. On failure the message has been shown (stop
// icon, OK) and is also the pending message; values read before an I/O error stay.
bool LoadSetupListFrom(const std::wstring& sourceFolder, setup::SetupList& list,
                       std::wstring& pendingMessage, setup::OperatorUi& ui);

// The folder of the running program file, with a trailing backslash.
std::wstring ProgramFolder();

}  // namespace setuplist
