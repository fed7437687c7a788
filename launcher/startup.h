// The launcher's start-up after the form is laid out: folders, data folder search, the [INIT]
// section of Doorman.lst, the running-program guard, and the maintenance drive lookup that the
// maintenance flow uses. Windows only.
#pragma once
#include <string>
#include <vector>

#include "launcher/launcher_state.h"
#include "launcher/launcher_ui.h"

namespace launcher {

// Start folder (startFolder, or the current folder when it is empty, with a trailing backslash),
// list path, temporary folder (long form).
void TakeFolders(LauncherState& state, const std::wstring& startFolder = {});

// First drive, in the system's order, that is neither CD-ROM nor removable and holds
// VORNICK_SYS\VARNEL.INI; sets state.settingsPath. False when none qualifies.
bool FindDataFolder(LauncherState& state, LauncherUi& ui);

// Reads [INIT] of the launcher list into state and texts. Returns 0 or the I/O error code of the
// open or read; keys read before an error stay applied.
int ReadInitSection(LauncherState& state, InitTexts& texts);

// True (after showing "<entry> が実行中です。") when a process runs whose module base name equals a
// guarded entry, compared with a to z upper-cased.
bool GuardProcesses(const std::vector<std::wstring>& guardedPrograms, LauncherUi& ui);

// Steps 4 to 9 of the start-up, from startFolder (the current folder when empty). Returns true
// when the start mode's controls may be enabled; false after an early end (missing or unreadable
// list, failed platform query). A running guarded program sets state.startMode to -1 and returns
// true.
bool RunStartup(LauncherState& state, InitTexts& texts, LauncherUi& ui, const std::wstring& startFolder = {});

// Base names of all running processes, in enumeration order; empty for a process that cannot be
// opened or whose first module cannot be read. The enumeration starts with room for initialRoom
// identifiers and grows until every process fits.
std::vector<std::wstring> RunningProcessNames(std::size_t initialRoom);

// Drive root from section "Button" + button, key: the decoded value without "/P:", two characters
// and a backslash; empty when the value is missing or empty.
std::wstring MaintenanceDriveLookup(const std::wstring& settingsPath, const std::wstring& button,
                                    const std::wstring& key);

}  // namespace launcher
