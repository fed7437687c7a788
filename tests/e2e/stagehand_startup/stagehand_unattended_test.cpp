// Stagehand.exe started alone with VARNEL_UNATTENDED=1, as a deployment system or an administrator
// would: nothing on the screen at any moment, the exit code is the result code, and every box's
// text with the answer taken is in the deploy log.
#include "stagehand_fixture.h"
#include "unattended_watch.h"

namespace stagehande2e {
namespace {

using unattendede2e::Narrow;
using unattendede2e::ReadUtf8;
using unattendede2e::ScopedEnvironment;
using unattendede2e::WaitWithoutWindow;

constexpr wchar_t kList[] = L"[SETUP]\r\nTITLE=無人\r\nVER=1.0\r\nHOLDER=stagehand_e2e_auto\\\r\n";

class UnattendedStart : public StagehandTest {
 protected:
  std::wstring DeployLog() const { return dir_ + L"\\deploy.log"; }
  // Runs the program unattended with these arguments; returns its exit code (nothing when it did
  // not end) and fails the test when a window of it became visible.
  std::optional<DWORD> Run(const std::wstring& arguments) {
    ScopedEnvironment unattended(L"VARNEL_UNATTENDED", L"1");
    ScopedEnvironment log(L"VARNEL_DEPLOY_LOG", DeployLog());
    Start(arguments);
    std::wstring shown;
    const std::optional<DWORD> code = WaitWithoutWindow(app, shown);
    EXPECT_EQ(shown, L"") << "a window was shown";
    return code;
  }
  std::wstring Log() const { return ReadUtf8(DeployLog()); }
  bool Logged(const std::wstring& line) const { return Log().find(L"[Stagehand] " + line + L"\r\n") != std::wstring::npos; }
};

// "00" runs as if 実行 were pressed: the install completes, exit code 0, "00" in the result file,
// and the log has the start, the choices taken and the end.
TEST_F(UnattendedStart, InteractiveArgumentInstallsWithoutWindow) {
  WriteList(kList);
  const std::optional<DWORD> code = Run(L"00 " + QuotedResult() + L" 1");
  ASSERT_TRUE(code.has_value()) << "the unattended run did not end";
  EXPECT_EQ(*code, 0u);
  EXPECT_EQ(ResultCode(L"1"), L"00");
  EXPECT_NE(GetFileAttributesW(L"C:\\STAGEHAND_E2E_AUTO\\Version.dat"), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(Logged(L"ドライブ：C:\\　インストール先：C:\\STAGEHAND_E2E_AUTO\\")) << Narrow(Log());
  EXPECT_TRUE(Logged(L"メッセージ：無人 のセットアップを終了しました。")) << Narrow(Log());
  EXPECT_TRUE(Logged(L"終了：結果コード 00（終了コード 0）")) << Narrow(Log());
}

// The exit code is the result code in each way a run ends; no box waits for anyone.
TEST_F(UnattendedStart, ExitCodeIsTheResultCode) {
  const struct {
    const char* what;
    bool list;
    std::wstring arguments;
    DWORD exitCode;
    std::wstring result;  // under key 1; "<none>" without a result file
    std::wstring logged;
  } cases[] = {
      {"refused command line", true, L"00 " + QuotedResult(), 98, L"<none>", L"メッセージ：パラメータ数エラー"},
      {"setup list missing", false, L"D:\\ " + QuotedResult() + L" 1", 99, L"99",
       L"メッセージ：Stagehand.lst ファイルが見つかりません。"},
      {"already installed: Cancel", true, L"D:\\ " + QuotedResult() + L" 1", 1, L"01",
       L"応答：キャンセル（既定のボタン）"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DeleteFileW(ResultFile().c_str());
    DeleteFileW(DeployLog().c_str());
    DeleteFileW((dir_ + L"\\Stagehand.lst").c_str());
    if (c.list) WriteList(kList);
    if (c.exitCode == 1) {
      // Installed once already, today.
      CreateDirectoryW(L"D:\\STAGEHAND_E2E_AUTO", nullptr);
      WritePrivateProfileStringW(L"setup", L"ver", L"1.0", L"D:\\STAGEHAND_E2E_AUTO\\Version.dat");
      WritePrivateProfileStringW(L"setup", L"date", L"20260401", L"D:\\STAGEHAND_E2E_AUTO\\Version.dat");
    }
    const std::optional<DWORD> code = Run(c.arguments);
    ASSERT_TRUE(code.has_value()) << "the unattended run did not end";
    EXPECT_EQ(*code, c.exitCode);
    EXPECT_EQ(ResultCode(L"1"), c.result);
    EXPECT_TRUE(Logged(c.logged)) << Narrow(Log());
  }
}

// A drive argument the form does not offer (E: is a CD-ROM drive here; a drive mapped by a user is
// missing for the system account) falls back to the first drive, as in the form; the log says so,
// and names the data folder taken.
TEST_F(UnattendedStart, UnofferedDriveIsNamedInTheLog) {
  WriteList(kList);
  const std::optional<DWORD> code = Run(L"e: " + QuotedResult() + L" 1");
  ASSERT_TRUE(code.has_value()) << "the unattended run did not end";
  EXPECT_EQ(*code, 0u);
  EXPECT_TRUE(Logged(L"ドライブ E:\\ は選べません（ない、CD-ROM、リムーバブル、または別のユーザーの割り当て）。C:\\ を使います。"))
      << Narrow(Log());
  EXPECT_TRUE(Logged(L"データフォルダ：C:\\VORNICK_SYS")) << Narrow(Log());
}

// A VARNEL_BACKUP value the program does not know is taken as auto, never as "no": over an installed
// older version the backup is made, and the log says that the value was replaced.
TEST_F(UnattendedStart, UnknownBackupRuleIsAuto) {
  WriteList(L"[SETUP]\r\nTITLE=無人\r\nVER=2.0\r\nHOLDER=stagehand_e2e_auto\\\r\nBACKUPNAME=VNBKTEST\r\n"
            L"BACKUPPATH=VORNICK_SYS\\\r\nBACKUP=*.DAT\r\n");
  ASSERT_TRUE(CreateDirectoryW(L"C:\\STAGEHAND_E2E_AUTO", nullptr));
  WritePrivateProfileStringW(L"setup", L"ver", L"1.0", L"C:\\STAGEHAND_E2E_AUTO\\Version.dat");
  WritePrivateProfileStringW(L"user", L"kept", L"1", L"C:\\STAGEHAND_E2E_AUTO\\USER.DAT");
  ASSERT_TRUE(CreateDirectoryW(L"C:\\VORNICK_SYS", nullptr));
  ScopedEnvironment backup(L"VARNEL_BACKUP", L"maybe");
  const std::optional<DWORD> code = Run(L"00 " + QuotedResult() + L" 1");
  ASSERT_TRUE(code.has_value()) << "the unattended run did not end";
  EXPECT_EQ(*code, 0u) << Narrow(Log());
  EXPECT_TRUE(Logged(L"VARNEL_BACKUP の値「maybe」は使えません。auto として扱います。")) << Narrow(Log());
  EXPECT_TRUE(Logged(L"退避：行う　退避先：C:\\VORNICK_SYS\\（インストール済みのバージョン 1.0 があるため）")) << Narrow(Log());
  EXPECT_NE(GetFileAttributesW(L"C:\\VORNICK_SYS\\VNBKTEST.EXE"), INVALID_FILE_ATTRIBUTES) << "no backup archive";
}

}  // namespace
}  // namespace stagehande2e
