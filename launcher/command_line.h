// The launcher's command line for unattended roll-outs, its usage text and the exit codes that a
// deployment system reads. Portable, so the switch rules are tested natively.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace launcher {

// Exit codes of Doorman.exe, in every mode.
enum ExitCode : int {
  kExitDone = 0,          // "インストールが完了しました。" (also the usage, a read-only medium's kept installer)
  kExitInternal = 1,      // an unexpected internal error
  kExitCommandLine = 2,   // a wrong or incomplete set of switches; nothing run
  kExitStartup = 3,       // Doorman.lst missing or unreadable, or the start-up could not complete
  kExitGuarded = 4,       // a program named by PG= is running; nothing run
  kExitStepFailed = 5,    // a listed program could not be started, or a setup result not below "10"
  kExitStopped = 6,       // the operator closed the window without an install
  kExitRemoverFailed = 7, // the install completed; removing the medium failed (success with a warning)
  kExitVersionRefused = 8,   // /quiet: the setup engine refused, the previous version is missing; nothing installed
  kExitResultFolder = 9,     // the private result folder could not be made, or an old result file not deleted
  kExitBusy = 1618,          // another installation runs (or, with /quiet, a program named by PG=); nothing run
};

enum class RunMode { Form, Usage, NewInstall, Maintenance };
enum class Edition { Insurer, Prefecture };
enum class BackupChoice { Auto, Yes, No };

struct Switches {
  RunMode mode = RunMode::Form;
  bool quiet = false;
  Edition edition = Edition::Insurer;
  std::wstring drive;  // "X:\" from /drive:X:, empty without it
  BackupChoice backup = BackupChoice::Auto;
  std::wstring logPath;  // /log: as given, empty without it
  bool removeMedium = false;  // /removemedium: an unattended run may run the remover for DEL=Y
};

// The arguments after the program path: runs of blanks and tabs separate them, a double quote
// starts a stretch up to the next one in which blanks belong to the argument; the quotes are
// dropped. A backslash has no special meaning, so "C:\Logs\" stays a folder.
std::vector<std::wstring> SplitArguments(std::wstring_view commandLine);

// The arguments of a whole command line as the system gives it: the program path first (up to
// the closing quote when it starts with one, else up to the first blank) is skipped.
std::vector<std::wstring> ArgumentsAfterProgram(std::wstring_view commandLine);

// Parses the switches (case-insensitive, "/" or "-"). False with a Japanese reason in *error for
// a switch that is unknown, repeated, lacks or has a wrong value, or a set that does not fit
// together. "/?" anywhere asks for the usage. Without any argument, and when no argument is a
// switch of ours ("Doorman.exe foo"), the mode is Form and the arguments are ignored.
bool ParseSwitches(const std::vector<std::wstring>& arguments, Switches& switches, std::wstring* error);

// The value of VARNEL_BACKUP for the programs started.
std::wstring BackupValue(BackupChoice choice);

// The usage in Japanese, lines separated by CR LF.
std::wstring UsageText();

// The message for a wrong command line: the reason and a pointer to the usage.
std::wstring CommandLineErrorText(const std::wstring& reason);

}  // namespace launcher
