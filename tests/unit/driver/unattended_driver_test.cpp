// The install driver with the operator of an unattended run: what each box answers, and that every
// text and answer reaches the deploy log and, while it is open, the install log.
#include <gtest/gtest.h>

#include <string>

#include "common/deploy_log.h"
#include "common/profile.h"
#include "common/text.h"
#include "setup/control/install_driver.h"
#include "setup/control/unattended_ui.h"
#include "tests/unit/commands/sandbox.h"

namespace {

using cmdtest::Exists;
using cmdtest::ReadBytes;
using cmdtest::Sandbox;

std::wstring FromUtf8(const std::string& bytes) {
  const std::string body = bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? bytes.substr(3) : bytes;
  const int n = MultiByteToWideChar(CP_UTF8, 0, body.data(), static_cast<int>(body.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, body.data(), static_cast<int>(body.size()), out.data(), n);
  return out;
}

// A run of the driver with the unattended operator: a source folder with one file, the install
// folder D:\<sandbox>\inst\app\, a deploy log in the sandbox.
struct UnattendedRun {
  Sandbox box;
  setup::SetupState state;
  unattended::UnattendedUi ui{deploylog::DeployLog(box[L"deploy.log"], L"Stagehand")};
  int backups = 0;

  UnattendedRun() {
    state.folders.source = box.Folder(L"src");
    box.Write(L"src\\a.txt", "A");
    state.list.title = L"Test";
    state.setupTitle = L"Test ";
    state.resultCode = L"99";
    state.list.commands = {L"Copy=a.txt"};
    ui.SetDrives({box.Folder(L"r1")}, 0);
    box.Folder(L"r1\\VORNICK_SYS");
    ui.SetInstallFolderText(Install());
  }
  std::wstring Install() const { return box[L"inst\\app\\"]; }
  void Go() {
    setup::RunInstall(state, ui, [this] {
      ++backups;
      return 0;
    });
  }
  std::wstring DeployLog() const { return FromUtf8(ReadBytes(box[L"deploy.log"])); }
};

// The already-installed question takes its default button, Cancel: "01", nothing installed, and
// the question with the answer is in the deploy log.
TEST(UnattendedDriver, AlreadyInstalledTakesCancel) {
  UnattendedRun r;
  r.state.list.ver = L"5.20";
  r.box.Folder(L"inst\\app");
  profile::WriteProfileText(r.Install() + L"Version.dat", L"setup", L"ver", L"5.20");
  profile::WriteProfileText(r.Install() + L"Version.dat", L"setup", L"date", L"20260401");
  r.Go();
  EXPECT_EQ(r.state.resultCode, L"01");
  EXPECT_FALSE(Exists(r.Install() + L"a.txt"));
  const std::wstring log = r.DeployLog();
  EXPECT_NE(log.find(L"[Stagehand] メッセージ：5.20は2026年04月01日にインストール済みです。インストールを実行しますか？\r\n"),
            std::wstring::npos)
      << text::ToAnsi(log);
  EXPECT_NE(log.find(L"[Stagehand] 応答：キャンセル（既定のボタン）\r\n"), std::wstring::npos) << text::ToAnsi(log);
}

// Pause takes OK and the run goes on; the box's text and answer are in the install log as well
// (kept by the failure that follows) and in the deploy log.
TEST(UnattendedDriver, PauseTakesOkAndFailureIsLogged) {
  UnattendedRun r;
  r.state.list.commands = {L"Pause=続けますか", L"Copy=a.txt", L"Delete=none.txt"};
  r.Go();
  EXPECT_EQ(r.state.resultCode, L"99");
  EXPECT_EQ(ReadBytes(r.Install() + L"a.txt"), "A");  // past the Pause
  const std::wstring installLog = text::FromAnsi(ReadBytes(r.Install() + L"Stagehand.log"));
  EXPECT_NE(installLog.find(L"メッセージ：続けますか\r\n応答：OK（既定のボタン）\r\n"), std::wstring::npos)
      << text::ToAnsi(installLog);
  EXPECT_NE(installLog.find(L"Delete=none.txt\r\n"), std::wstring::npos);
  const std::wstring deploy = r.DeployLog();
  EXPECT_NE(deploy.find(L"メッセージ：Test のセットアップに失敗しました。"), std::wstring::npos) << text::ToAnsi(deploy);
  EXPECT_NE(deploy.find(L"Delete=none.txt"), std::wstring::npos) << "the failing command is named";
}

// A completed run "as if 実行 were pressed": the final message is logged and answered, the run
// ends "00", the install log is gone.
TEST(UnattendedDriver, CompletedRun) {
  UnattendedRun r;
  r.Go();
  EXPECT_EQ(r.state.resultCode, L"00");
  EXPECT_FALSE(Exists(r.Install() + L"Stagehand.log"));
  EXPECT_NE(r.DeployLog().find(L"メッセージ：Test のセットアップを終了しました。"), std::wstring::npos);
}

}  // namespace
