// Stagehand.exe when nobody is at the screen (VARNEL_UNATTENDED=1): the start-up of the form
// without its window, then the install as if "実行" were pressed (or, with a drive argument, the
// automatic run), and the records a close of the form writes. Windows only.
//
// The command line keeps its meaning. What the form would propose is taken: the preselected drive,
// its install folder, the backup folder; whether the backup runs follows VARNEL_BACKUP.
#pragma once
#include <optional>
#include <string>

#include "common/deploy_log.h"
#include "setup/control/setup_state.h"
#include "setup/safeguards/backup.h"

namespace unattended {

// VARNEL_BACKUP, set by the launcher from its /backup: switch (an administrator may set it by
// hand): "auto" (also when unset or empty), "yes" or "no", in any case.
using deploylog::kBackupVariable;
enum class BackupRule { kAuto, kYes, kNo };
std::optional<BackupRule> ParseBackupRule(const std::wstring& value);

// What lies at the install folder before the run.
struct InstalledState {
  bool folderExists = false;
  bool recordKept = false;     // the list has VER=, so a completed install leaves its record
  std::wstring installedVer;   // the ver= of that record (Version.dat), empty when none
};

// Whether the backup runs when the form offers it (offered: the check box would be ticked):
//   yes  : as the form proposes;
//   no   : never;
//   auto : only when an earlier install completed: with VER= in the list, when Version.dat holds
//          a version (a folder left by a failed or killed first install holds nothing to save,
//          and its backup would fail on the files it never got); without VER= no record is
//          written, so when the install folder exists. A first install has nothing to save (and
//          its proposed backup folder usually does not exist yet, which would end the run).
// reason is the log line that says what was decided and why.
struct BackupDecision {
  bool run = false;
  std::wstring reason;
};
BackupDecision DecideBackup(bool offered, BackupRule rule, const std::wstring& installFolder,
                            const InstalledState& installed, const std::wstring& backupFolder);

// Whether this start runs without the form: VARNEL_UNATTENDED=1 and arguments on the command line.
// A start without arguments is a person's (the variable may stay set in the prompt an
// administrator used): it gets the form, whatever the environment. A wrong count of arguments
// stays unattended, so its refusal goes to the log instead of a box that nobody answers.
bool RunsUnattended(const std::wstring& commandLine);

// The whole run; returns the program's exit code (the result code as a number, 98 without one).
int RunUnattended(setup::SetupState& state, const std::wstring& commandLine, backup::ArchiverFn unlha);

}  // namespace unattended
