#include "setup/control/unattended_run.h"

#include <windows.h>

#include <exception>

#include "common/deploy_log.h"
#include "common/text.h"
#include "setup/control/command_line.h"
#include "setup/control/escaped_error.h"
#include "setup/control/install_driver.h"
#include "setup/control/run_records.h"
#include "setup/control/setup_list.h"
#include "setup/control/startup_steps.h"
#include "setup/control/unattended_ui.h"
#include "setup/control/version_record.h"

namespace unattended {
namespace {

std::wstring Environment(const wchar_t* name) {
  wchar_t value[64] = {};
  const DWORD n = GetEnvironmentVariableW(name, value, ARRAYSIZE(value));
  // A value too long for the buffer is no value we know; it is passed on as such.
  return n < ARRAYSIZE(value) ? std::wstring(value, n) : std::wstring(L"?");
}

bool FolderExists(const std::wstring& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

InstalledState Installed(const setup::SetupList& list, const std::wstring& installFolder) {
  InstalledState installed;
  installed.folderExists = FolderExists(installFolder);
  installed.recordKept = !list.ver.empty();
  if (installed.folderExists && installed.recordKept)
    installed.installedVer = versionrecord::ReadVersionRecord(installFolder, list.verSec, L"ver");
  return installed;
}

// The backup rule from the environment; a value we do not know is taken as auto, which never
// installs over data it did not try to save.
BackupRule TakeBackupRule(UnattendedUi& ui) {
  const std::wstring value = Environment(kBackupVariable);
  if (const std::optional<BackupRule> rule = ParseBackupRule(value)) return *rule;
  ui.Note(std::wstring(kBackupVariable) + L" の値「" + value + L"」は使えません。auto として扱います。");
  return BackupRule::kAuto;
}

// Initialisation as the form does it, without the window: command line, setup list, drive list,
// install folder, backup. False when the run ends here (the reason is in the logs).
bool Initialise(setup::SetupState& state, const std::wstring& commandLine, UnattendedUi& ui) {
  state.resultCode = L"99";
  state.driveArgument.clear();
  state.resultFile.clear();
  state.resultKey.clear();
  if (!startup::TakeCommandLine(state, commandLine, ui)) return false;
  if (!setuplist::LoadSetupList(state.list, state.folders.source, state.pendingMessage, ui)) return false;
  state.setupTitle = state.list.title + L" ";
  const std::optional<drives::DriveChoice> choice = startup::SystemDriveChoice(state, ui);
  if (!choice) return false;
  const std::size_t selected =
      choice->selected < 0 ? choice->items.size() : static_cast<std::size_t>(choice->selected);
  ui.SetDrives(choice->items, selected);
  const std::wstring root = ui.SelectedDrive();
  const std::wstring requested = drives::RequestedDrive(state.driveArgument, state.list.drive);
  if (requested != L"\\" && root != requested) {
    // The form falls back to the first drive as well; with nobody to notice, the log says so. A
    // drive mapped by a user is not there for the system account.
    ui.Note(L"ドライブ " + requested + L" は選べません（ない、CD-ROM、リムーバブル、または別のユーザーの割り当て）。" + root +
            L" を使います。");
  }
  ui.SetInstallFolderText(root + state.list.holder);
  ui.Note(L"セットアップ：" + state.setupTitle + L"（" + state.folders.source + L"Stagehand.lst）");
  ui.Note(L"ドライブ：" + root + L"　インストール先：" + ui.InstallFolderText());

  const bool offered = startup::BackupOffered(state.list);
  const std::wstring backupFolder = offered ? root + state.list.backupPath : L"";
  const BackupRule rule = offered ? TakeBackupRule(ui) : BackupRule::kAuto;
  const BackupDecision decision =
      DecideBackup(offered, rule, ui.InstallFolderText(), Installed(state.list, ui.InstallFolderText()), backupFolder);
  ui.SetBackup(decision.run, backupFolder);
  ui.Note(decision.reason);
  return true;
}

void Run(setup::SetupState& state, const std::wstring& commandLine, backup::ArchiverFn unlha, UnattendedUi& ui) {
  if (!Initialise(state, commandLine, ui)) return;
  // "実行" refuses a client install without a server name and waits for one; nobody will type it.
  if (state.driveArgument.empty() && state.list.clientFlag && ui.ServerText().empty()) {
    ui.Message(L"サーバ名を指定して下さい。", L"Stagehand", MB_OK | MB_ICONSTOP);
    return;
  }
  // A file of the backup list missing from the installed version (deleted by a user, never
  // installed) is left out and named in the log: the form's box would end every retry with "99".
  setup::RunInstall(state, ui, [&] {
    return backup::BackupData(state.list, ui, unlha, [&](const std::wstring& line) { ui.Note(line); });
  });
  if (!state.folders.dataFolder.empty()) ui.Note(L"データフォルダ：" + state.folders.dataFolder);
}

}  // namespace

std::optional<BackupRule> ParseBackupRule(const std::wstring& value) {
  const std::wstring v = text::UpperAscii(value);
  if (v.empty() || v == L"AUTO") return BackupRule::kAuto;
  if (v == L"YES") return BackupRule::kYes;
  if (v == L"NO") return BackupRule::kNo;
  return std::nullopt;
}

BackupDecision DecideBackup(bool offered, BackupRule rule, const std::wstring& installFolder,
                            const InstalledState& installed, const std::wstring& backupFolder) {
  if (!offered) return {false, L"退避：行わない（セットアップリストに退避の指定がありません）"};
  const std::wstring yes = L"退避：行う　退避先：" + backupFolder;
  switch (rule) {
    case BackupRule::kYes:
      return {true, yes + L"（" + kBackupVariable + L"=yes）"};
    case BackupRule::kNo:
      return {false, L"退避：行わない（" + std::wstring(kBackupVariable) + L"=no）"};
    case BackupRule::kAuto:
      break;
  }
  if (!installed.folderExists)
    return {false, L"退避：行わない（インストール先 " + installFolder + L" がまだないため、退避するものはありません）"};
  if (!installed.recordKept) return {true, yes + L"（インストール先があるため）"};
  if (!installed.installedVer.empty())
    return {true, yes + L"（インストール済みのバージョン " + installed.installedVer + L" があるため）"};
  return {false, L"退避：行わない（インストール先 " + installFolder +
                     L" に完了したインストールの記録（Version.dat）がないため、退避するものはありません）"};
}

bool RunsUnattended(const std::wstring& commandLine) {
  return deploylog::UnattendedFromEnvironment() && !cmdline::ProgramArguments(commandLine).empty();
}

int RunUnattended(setup::SetupState& state, const std::wstring& commandLine, backup::ArchiverFn unlha) {
  UnattendedUi ui(deploylog::DeployLog(deploylog::LogPathFromEnvironment(), L"Stagehand"));
  ui.Note(L"開始（無人実行）：" + commandLine);
  try {
    Run(state, commandLine, unlha, ui);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    ui.Note(L"内部エラー：" + escaped::EscapedErrorDetail(error));
    escaped::ReportEscapedError(error, state.resultCode, ui);
  }
  // What the form's close writes.
  try {
    runrecord::WriteCloseRecords({state.list.ver, state.list.verSec, state.folders.install, state.resultCode,
                                  state.resultFile, state.resultKey});
  } catch (...) {
    escaped::ReportEscapedError(std::current_exception(), state.resultCode, ui);
  }
  const int exitCode = startup::ExitCodeOf(state.resultCode);
  ui.Note(L"終了：結果コード " + (state.resultCode.empty() ? std::wstring(L"なし") : state.resultCode) +
          L"（終了コード " + std::to_wstring(exitCode) + L"）");
  return exitCode;
}

}  // namespace unattended
