// The operator's handlers of Form1 and what closing the form writes.
//
// Each handler runs its work through escaped::RunGuarded: an exception escaping into the window
// procedure would end the program without a word (or be swallowed by the system's dispatch), and
// the launcher would find no result. Instead the operator is told, and the form closes with "99".
#include <windows.h>
#include <shlobj.h>

#include "setup/control/escaped_error.h"
#include "setup/control/form/stagehand_form.h"
#include "setup/control/install_driver.h"
#include "setup/control/run_records.h"
#include "setup/safeguards/backup.h"
#include "setup/safeguards/server_select.h"

namespace stagehand {
namespace {

// The backup folder: file-system folders only, below the desktop. Empty when cancelled.
std::wstring BrowseForBackupFolder(HWND owner) {
  BROWSEINFOW info{};
  info.hwndOwner = owner;
  info.pidlRoot = nullptr;
  wchar_t displayName[MAX_PATH] = {};
  info.pszDisplayName = displayName;
  info.lpszTitle = L"退避先選択";
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  std::wstring chosen;
  if (PIDLIST_ABSOLUTE item = SHBrowseForFolderW(&info)) {
    wchar_t path[MAX_PATH] = {};
    if (SHGetPathFromIDListW(item, path)) chosen = path;
    CoTaskMemFree(item);
  }
  return chosen;
}

}  // namespace

void TForm1::ComboBox1Change() {
  escaped::RunGuarded(
      state_.resultCode, *this,
      [&] {
        const std::wstring root = ComboBox1.SelectedText();
        Edit1.SetText(root + state_.list.holder);
        Edit2.SetText(root + state_.list.backupPath);
      },
      [&] { Form1.Close(); });
}

void TForm1::CheckBox1Click() {
  const bool ticked = CheckBox1.IsChecked();
  Edit2.SetEnabled(ticked);
  Button3.SetEnabled(ticked);
  Label8.SetEnabled(ticked);
}

// A cancelled dialog empties Edit2.
void TForm1::Button3Click() {
  escaped::RunGuarded(
      state_.resultCode, *this, [&] { Edit2.SetText(BrowseForBackupFolder(Form1.Handle())); },
      [&] { Form1.Close(); });
}

void TForm1::Button4Click() {
  escaped::RunGuarded(
      state_.resultCode, *this, [&] { serverselect::SelectServer(state_.folders.serverName, *this); },
      [&] { Form1.Close(); });
}

// Ctrl+Shift+F12 lets the operator type another install folder; other modifiers are not looked at.
bool TForm1::FormKeyDown(const winui::KeyEvent& key) {
  if (key.key != VK_F12 || !key.shift || !key.ctrl) return false;
  Edit1.SetReadOnly(!Edit1.IsReadOnly());  // the colour stays
  return true;
}

void TForm1::Button1Click() {
  escaped::RunGuarded(
      state_.resultCode, *this,
      [&] {
        if (state_.list.clientFlag && Edit3.Text().empty()) {
          StopMessage(L"サーバ名を指定して下さい。");
          return;
        }
        RunInstallAndClose();
      },
      [&] { Form1.Close(); });
}

void TForm1::Button2Click() {
  state_.resultCode = L"09";
  Form1.Close();
}

// The status display lets the close box work during a run: the form then closes with the code of
// that moment, and closes again with the final code when the driver returns.
void TForm1::RunInstallAndClose() {
  if (runStarted_) return;  // one attempt per start
  runStarted_ = true;
  Panel1.Hide();
  // The archiver is bound at load time: Stagehand.exe does not start without UNLHA32.DLL.
  setup::RunInstall(state_, *this, [this] { return backup::BackupData(state_.list, *this, &Unlha); });
  Form1.Close();
}

// Runs on every close, so the result file ends with the code of the last close.
void TForm1::FormClose() {
  escaped::RunGuarded(
      state_.resultCode, *this,
      [&] {
        runrecord::WriteCloseRecords({state_.list.ver, state_.list.verSec, state_.folders.install,
                                      state_.resultCode, state_.resultFile, state_.resultKey});
      },
      [] {});
}

}  // namespace stagehand
