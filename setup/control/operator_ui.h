#pragma once
// What the engine needs from the operator. The form implements it; unit tests use a scripted fake.
// The engine never touches a window itself.
#include <string>
#include <vector>

namespace installlog {
class LogFile;
}

namespace setup {

// Status kinds: the numbers of the standard shell animations.
enum StatusKind : int {
  kStatusFindFolder = 1,
  kStatusFindFile = 2,
  kStatusFindComputer = 3,
  kStatusCopyFile = 5,
  kStatusDeleteFile = 8,
};

class OperatorUi {
 public:
  virtual ~OperatorUi() = default;

  // Status display (Panel2, Label5, Animate1). ShowStatus also processes pending messages.
  virtual void ShowStatus(int kind, const std::wstring& text) = 0;
  virtual void HideStatus() = 0;
  virtual void StopStatusAnimation() = 0;

  // Modal message box with the caption given; flags are MB_* values; returns IDOK, IDCANCEL, ...
  virtual int Message(const std::wstring& text, const std::wstring& caption, unsigned flags) = 0;

  // Let the window handle what is pending (never blocks).
  virtual void ProcessMessages() = 0;

  // The selection panel (Panel1) with its fields.
  virtual void ShowSelectionPanel(bool visible) = 0;
  virtual std::wstring InstallFolderText() = 0;  // Edit1
  virtual std::wstring BackupFolderText() = 0;   // Edit2
  virtual std::wstring ServerText() = 0;         // Edit3
  virtual void SetServerText(const std::wstring& text) = 0;
  virtual bool BackupTicked() = 0;               // CheckBox1
  virtual void SetCancelCaption(const std::wstring& caption) = 0;  // Button2

  // The drive list (ComboBox1). Selecting from code raises no change notification.
  virtual std::vector<std::wstring> DriveItems() = 0;
  virtual std::wstring SelectedDrive() = 0;
  virtual void SelectDriveQuietly(std::size_t index) = 0;

  // The form leaves the topmost band while a started program runs.
  virtual void SetTopmost(bool topmost) = 0;

  // Owner window for system dialogs and the shell (may be null in tests).
  virtual void* OwnerWindow() = 0;

  // The install log of the run, or null once the run is over. An operator that nobody attends
  // writes there what it was shown and what it answered while the log is open; the form has no use
  // for it (the operator sees the boxes).
  virtual void AttachInstallLog(installlog::LogFile* log) { (void)log; }
};

}  // namespace setup
