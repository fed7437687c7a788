// Sharing the install folder on the network after a successful run (SERVER=Y). Windows only.
#pragma once
#include <string>

#include "setup/control/operator_ui.h"

namespace share {

// Shares path (the install folder without its trailing backslash) as shareName, a disk share of
// the local computer with default access and unlimited users. "NetApi32.dll" is loaded from the
// system folder (never from beside the program) for this one call and released again. A new share tells the shell that associations changed;
// an existing share of that name (2118) counts as done. Any other outcome, also a library or
// function that cannot be reached, shows path + "の共有設定に失敗しました。" (stop icon).
// Returns true when the share exists afterwards.
bool ShareInstallFolder(const std::wstring& shareName, const std::wstring& path, setup::OperatorUi& ui);

// The share name for a HOLDER= value: the value without its last character ("APP\" -> "APP").
std::wstring ShareNameOf(const std::wstring& holder);

}  // namespace share
