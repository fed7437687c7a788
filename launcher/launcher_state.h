// The launcher's state: one instance for the life of the program, filled by the start-up and read
// by the install flows. Portable, so the list rules that fill it are tested natively.
#pragma once
#include <string>
#include <vector>

namespace launcher {

// What happened to a counted setup step during a flow.
enum class StepOutcome {
  NotRun,        // counted but never started (its folder could not be entered)
  EngineRan,     // the setup engine was started and has ended
  MissingDrive,  // a required entry without an install drive: "10" recorded by the launcher
};

// A counted setup step: its outcome and the command line it ran (for the deploy log).
struct StepRecord {
  StepOutcome outcome = StepOutcome::NotRun;
  std::wstring commandLine;
  unsigned long exitCode = 0;  // the engine's exit code once it ran
};

// What a flow did, for the exit code and the deploy log's last line.
enum class Outcome {
  None,         // no flow ran
  Installed,    // every step succeeded and at least one installed
  NothingToDo,  // every setup step ended "01": this or a newer version is installed
  Refused,      // a setup engine refused: the previous version is missing
  Failed,
};

struct LauncherState {
  std::wstring startFolder;      // current folder at start-up, ends with a backslash
  std::wstring listPath;         // startFolder + "Doorman.lst"
  std::wstring tempFolder;       // long form, ends with a backslash
  std::wstring resultFilePath;   // tempFolder + LOG= value; empty without LOG=
  std::wstring settingsPath;     // <root>VORNICK_SYS\VARNEL.INI of the data folder search; empty when none
  int startMode = 0;             // 0, 1, 2 from START=, -1 while a guarded program runs
  bool maintenanceDrive = false;  // MENTE=Y
  bool removeInstaller = false;   // DEL=Y
  std::vector<std::wstring> guardedPrograms;  // PG= values as written
  int stepNumber = 0;            // setup runs counted across one flow
  // Per step (index step - 1): what became of it, for the result check.
  std::vector<StepRecord> steps;
  std::wstring newInstallDrive;  // drive argument of a new install's setup entries ("X:\"); empty: "00"
};

// What [INIT] gives the form directly rather than the state.
struct InitTexts {
  bool hasTitle = false;
  std::wstring title;                 // last TITLE= wins
  std::vector<std::wstring> messages;  // MESS= lines in file order
};

}  // namespace launcher
