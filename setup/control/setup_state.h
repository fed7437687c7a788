#pragma once
// State of one setup run. One SetupState is created at start-up and passed by reference; each
// operation takes the narrowest part it needs.
#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace setup {

// Values, flags and lists of Stagehand.lst.
struct SetupList {
  static constexpr std::size_t kMaxCommands = 351;
  static constexpr std::size_t kMaxBackups = 30;
  static constexpr std::size_t kMaxProjectCopies = 100;
  static constexpr std::size_t kMaxShortcutRemovals = 30;

  std::wstring lastVer, ver, verSec = L"setup", title, notes, drive, holder;
  std::wstring backupName, backupPath, execPyxe;
  bool serverFlag = false;
  bool clientFlag = false;
  bool menuIconFlag = true;
  bool runtimeFlag = false;
  bool pyxeSection = false;
  std::vector<std::wstring> commands;          // [COMMANDS] lines containing "=", trimmed
  std::vector<std::wstring> backups;           // BACKUP=
  std::vector<std::wstring> projectCopies;     // PRJCPY= (consumers stop at the first empty one)
  std::vector<std::wstring> shortcutRemovals;  // DELSHORTCUT= (consumers stop at the first empty one)
};

// The path macros in their fixed order. Values never end with a backslash. A macro whose name is
// empty is not defined in this run and replaces nothing ("$M" without a [PYXE] section).
enum Macro : std::size_t { kDP, kD, kID, kI, kWS, kW, kM, kN, kKL, kCH, kTS, kMacroCount };

struct MacroTable {
  std::array<std::wstring, kMacroCount> names{L"$DP", L"$D", L"$ID", L"$I", L"$WS", L"$W",
                                              L"",    L"$N", L"$KL", L"$CH", L"$TS"};
  std::array<std::wstring, kMacroCount> values{};
};

// Folders and texts of the current run.
struct RunFolders {
  std::wstring source;        // folder of Stagehand.exe, trailing backslash
  std::wstring install;       // Edit1 when the driver starts, normally with a trailing backslash
  std::wstring serverName;    // picked in the server dialog, or Edit3
  std::wstring dataFolder;    // ...\VORNICK_SYS
  std::wstring settingsFile;  // data folder + "\Varnel.ini"
  std::wstring pyxeFolder;    // ProgramPath of the PYXE settings file, trailing backslash
};

struct SetupState {
  SetupList list;
  RunFolders folders;
  MacroTable macros;
  std::wstring pendingMessage;  // the one message text a failing step leaves for the driver
  std::wstring resultCode;      // "", then "99" / "01" / "09" / "00"
  std::wstring driveArgument;   // empty: interactive run
  std::wstring resultFile;
  std::wstring resultKey;
  std::wstring setupTitle;      // TITLE= plus one blank
  bool versionRefused = false;  // "01" because LASTVER= is not installed (the exit code says so)
};

}  // namespace setup
