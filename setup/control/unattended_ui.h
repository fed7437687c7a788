// The operator of a run that nobody attends (VARNEL_UNATTENDED=1): no window at any moment. Every
// box takes its default button, every field holds what the form would have proposed, and each
// text with the answer taken goes to the deploy log (when one is named) and to the install log
// while it is open. Windows only.
#pragma once
#include <string>
#include <vector>

#include "common/deploy_log.h"
#include "setup/control/operator_ui.h"

namespace unattended {

// The button a message box of these MB_* flags would have as its default: the one that
// MB_DEFBUTTONn names, the first when the box has fewer buttons.
int DefaultAnswer(unsigned flags);

// The name of an answer as the box shows its button ("OK", "キャンセル", ...).
std::wstring AnswerName(int answer);

class UnattendedUi : public setup::OperatorUi {
 public:
  explicit UnattendedUi(deploylog::DeployLog deployLog) : deployLog_(std::move(deployLog)) {}

  // A line for the logs: the deploy log always, the install log while it is open.
  void Note(const std::wstring& text);

  // What the form would show at the end of its start-up.
  void SetDrives(std::vector<std::wstring> items, std::size_t selected);
  void SetInstallFolderText(const std::wstring& text) { installFolder_ = text; }
  void SetBackup(bool ticked, const std::wstring& folder);

  // OperatorUi.
  void ShowStatus(int kind, const std::wstring& text) override;
  void HideStatus() override {}
  void StopStatusAnimation() override {}
  int Message(const std::wstring& text, const std::wstring& caption, unsigned flags) override;
  void ProcessMessages() override;
  void ShowSelectionPanel(bool) override {}
  std::wstring InstallFolderText() override { return installFolder_; }
  std::wstring BackupFolderText() override { return backupFolder_; }
  std::wstring ServerText() override { return server_; }
  void SetServerText(const std::wstring& text) override { server_ = text; }
  bool BackupTicked() override { return backupTicked_; }
  void SetCancelCaption(const std::wstring&) override {}
  std::vector<std::wstring> DriveItems() override { return drives_; }
  std::wstring SelectedDrive() override;
  void SelectDriveQuietly(std::size_t index) override { selected_ = index; }
  void SetTopmost(bool) override {}
  void* OwnerWindow() override { return nullptr; }
  // At the end of the run the last lines of an install log that stayed (after a failure) are
  // copied to the deploy log.
  void AttachInstallLog(installlog::LogFile* log) override;

 private:
  void CopyInstallLogTail(const std::wstring& path);

  deploylog::DeployLog deployLog_;
  installlog::LogFile* installLog_ = nullptr;
  std::wstring lastStatus_;
  std::vector<std::wstring> drives_;
  std::size_t selected_ = 0;
  std::wstring installFolder_, backupFolder_, server_;
  bool backupTicked_ = false;
};

}  // namespace unattended
