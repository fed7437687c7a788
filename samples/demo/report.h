// What the demo prints after the run, read the way the programs themselves read it: the kept result
// files, the shortcuts through the shell's link object, and the product settings file decoded with
// the programs' own scrambler.
#pragma once
#include <string>

namespace demo {

// The result files kept after each flow in folder (with a trailing backslash). False when a flow's
// file is missing or a code counts as a failure.
bool ReportResults(const std::wstring& folder);
// Every .lnk in the desktop and Programs folders of all users and of the user. False when none
// points to an existing program.
bool ReportShortcuts();
// Every entry of the product settings file, stored and decoded. False when the file is missing.
bool ReportSettings(const std::wstring& settingsFile);

}  // namespace demo
