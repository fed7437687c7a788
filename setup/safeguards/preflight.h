// The pre-flight pass: the check commands of the command table, evaluated before anything on the
// machine changes. Windows only.
#pragma once
#include <string>
#include <vector>

#include "setup/control/operator_ui.h"

namespace preflight {

// One walk over the command entries (each "KEY=VALUE"; keys compared without regard to ASCII
// case; values as written, macros not replaced). The check commands, one row each in the table of
// preflight.cpp:
//   Search=Drive|Holder|All    where file checks look; All (all drives) stays on for the pass
//   HolderCheck=Y              the install folder must exist
//   DiskSpace=KB               the selected drive of the drive list needs this much free space
//   FileCheckY=TARGET[,TEXT]   TARGET must be found (TEXT, when not empty, replaces the failure text)
//   FileCheckN=TARGET[,TEXT]   TARGET must not be found
// Other keys are passed over. installFolder: the text of Edit1 at the start of the run, ending with
// a backslash. Returns false at the first failing check with the reason in pendingMessage. With
// Search=All the drive list is left on the drive where the last search stopped.
bool RunPreflightChecks(const std::vector<std::wstring>& commands, const std::wstring& installFolder,
                        setup::OperatorUi& ui, std::wstring& pendingMessage);

}  // namespace preflight
