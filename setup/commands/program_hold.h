// Programs the engine starts as administrator from a folder that users may be able to write to
// (an install folder made by an older version keeps the drive root's permissions). The program
// file is opened through its held folder, never through a link, and held shared for reading only,
// so nobody can replace, change or delete it until the started program has ended; it must be the
// file this run copied there (same bytes as its source), or, when the run copied nothing there, a
// file in folders whose owners are all trusted. The process is created suspended and resumed only
// when its image is the held file. Windows only.
#pragma once
#include <string>

#include "setup/control/operator_ui.h"

namespace programhold {

// The program a command line starts when it begins with a full path ("C:\..." or "\\server\...",
// quoted or not; unquoted, the shortest run up to a blank that names an existing file, as the
// system takes it; ".exe" added to a name without an extension). Empty for any other command
// line: the system finds such a program in its own folders.
std::wstring ProgramOf(const std::wstring& commandLine);

// Runs commandLine with program held as described above and waits for it as RunAndWait does.
// copiedFrom is the source this run copied program from, or empty. False with pendingMessage
// "プログラム" + commandLine + "を実行できません。" when the program cannot be held, is not what was
// copied, or cannot be started.
bool RunHeld(const std::wstring& commandLine, const std::wstring& program, const std::wstring& copiedFrom,
             setup::OperatorUi& ui, std::wstring& pendingMessage);

}  // namespace programhold
