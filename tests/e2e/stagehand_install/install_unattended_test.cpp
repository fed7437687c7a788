// The sample medium installed by Stagehand.exe alone, unattended (VARNEL_UNATTENDED=1), as a
// deployment system would start it on a fresh PC and again on an installed one: the exit code is
// the result code, nothing is shown, and the deploy log says what was decided and what failed.
#include <shlobj.h>
#include <aclapi.h>
#include <sddl.h>

#include "install_fixture.h"
#include "tests/e2e/stagehand_startup/unattended_watch.h"
#include "tests/support/small_drive.h"
#include "tests/unit/sweeper2/host_links.h"

namespace installe2e {
namespace {

using unattendede2e::Narrow;
using unattendede2e::ReadUtf8;
using unattendede2e::ScopedEnvironment;
using unattendede2e::WaitWithoutWindow;

// Copies a folder tree (files and folders, no links in it).
void CopyTree(const std::wstring& from, const std::wstring& to) {
  CreateDirectoryW(to.c_str(), nullptr);
  WIN32_FIND_DATAW f;
  HANDLE h = FindFirstFileW((from + L"\\*").c_str(), &f);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = f.cFileName;
    if (name == L"." || name == L"..") continue;
    if (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) CopyTree(from + L"\\" + name, to + L"\\" + name);
    else CopyFileW((from + L"\\" + name).c_str(), (to + L"\\" + name).c_str(), FALSE);
  } while (FindNextFileW(h, &f));
  FindClose(h);
}

std::wstring Special(int csidl) {
  wchar_t path[MAX_PATH] = {};
  return SUCCEEDED(SHGetFolderPathW(nullptr, csidl, nullptr, 0, path)) ? std::wstring(path) : L"";
}

// What the sample medium's install leaves beyond the fixture's folders.
void CleanSampleInstall() {
  RemoveTree(L"C:\\VARNEL");
  for (int csidl : {CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_COMMON_PROGRAMS, CSIDL_DESKTOPDIRECTORY, CSIDL_PROGRAMS}) {
    DeleteFileW((Special(csidl) + L"\\Varnel メニュー.lnk").c_str());
  }
}

class SampleMediumUnattended : public InstallTest {
 protected:
  void SetUp() override {
    InstallTest::SetUp();
    CleanSampleInstall();
    CopyTree(op::TestProgramFolder() + L"sample-medium", Medium());
    for (const wchar_t* file : {L"Stagehand.exe", L"UNLHA32.DLL"}) {
      ASSERT_TRUE(CopyFileW((Medium() + L"\\" + file).c_str(), (Setup() + file).c_str(), FALSE));
    }
    for (const wchar_t* file : {L"VMENU.EXE", L"POSTINST.EXE"}) {
      ASSERT_TRUE(CopyFileW((op::TestProgramFolder() + L"medium_program.exe").c_str(), (Setup() + file).c_str(), FALSE));
    }
    WritePyxeSettings(L"C:\\PYXE\\");
  }
  void TearDown() override {
    InstallTest::TearDown();
    CleanSampleInstall();
  }
  std::wstring Setup() const { return Medium() + L"\\SETUP\\"; }
  std::wstring DeployLog() const { return Medium() + L"\\deploy.log"; }
  std::wstring Log() const { return ReadUtf8(DeployLog()); }
  bool Logged(const std::wstring& line) const { return Log().find(L"[Stagehand] " + line + L"\r\n") != std::wstring::npos; }

  // SETUP\Stagehand.exe "00" "<result>" 1, unattended, with VARNEL_BACKUP as given (empty: unset).
  std::optional<DWORD> Install(const std::wstring& backupRule) {
    ScopedEnvironment unattended(L"VARNEL_UNATTENDED", L"1");
    ScopedEnvironment log(L"VARNEL_DEPLOY_LOG", DeployLog());
    ScopedEnvironment backup(L"VARNEL_BACKUP", backupRule);
    DeleteFileW((Medium() + L"\\result.ini").c_str());
    app = op::Start(L"\"" + Setup() + L"Stagehand.exe\" 00 " + QuotedResult() + L" 1", Setup());
    EXPECT_TRUE(app.Valid());
    std::wstring shown;
    const std::optional<DWORD> code = WaitWithoutWindow(app, shown, op::Millis(180000));
    EXPECT_EQ(shown, L"") << "a window was shown";
    return code;
  }
};

// A fresh PC: nothing to save yet, so the backup is left out (the proposed backup folder
// C:\VORNICK_SYS\ does not exist before the install makes it) and the install completes. Run again,
// the installed version's question takes Cancel: "01". With an older version installed, the
// install folder exists and the backup is made before the install.
TEST_F(SampleMediumUnattended, FirstInstallThenAgainThenUpgrade) {
  std::optional<DWORD> code = Install(L"");
  ASSERT_TRUE(code.has_value()) << "the unattended run did not end";
  EXPECT_EQ(*code, 0u) << Narrow(Log());
  EXPECT_EQ(ResultCode(), L"00");
  EXPECT_TRUE(Logged(L"退避：行わない（インストール先 C:\\VARNEL\\ がまだないため、退避するものはありません）")) << Narrow(Log());
  EXPECT_TRUE(Exists(L"C:\\VARNEL\\VMENU.EXE"));
  EXPECT_TRUE(Exists(L"C:\\VORNICK_SYS\\VARNEL.DEF"));
  wchar_t ver[16] = {};
  GetPrivateProfileStringW(L"varnel", L"ver", L"", ver, 16, L"C:\\VARNEL\\Version.dat");
  EXPECT_EQ(std::wstring(ver), L"5.20");

  code = Install(L"auto");
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 1u) << Narrow(Log());
  EXPECT_EQ(ResultCode(), L"01");
  EXPECT_TRUE(Logged(L"応答：キャンセル（既定のボタン）")) << Narrow(Log());

  WritePrivateProfileStringW(L"varnel", L"ver", L"5.10", L"C:\\VARNEL\\Version.dat");
  code = Install(L"auto");
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0u) << Narrow(Log());
  EXPECT_TRUE(Logged(L"退避：行う　退避先：C:\\VORNICK_SYS\\（インストール済みのバージョン 5.10 があるため）")) << Narrow(Log());
  EXPECT_TRUE(Exists(L"C:\\VORNICK_SYS\\VNBK0520.EXE")) << "no backup archive";
}

// VARNEL_BACKUP=yes takes the form's proposal as it is: on a fresh PC its backup folder is missing
// and the run ends "99" before anything is installed (what every unattended first install did
// before the rule); the deploy log says why.
TEST_F(SampleMediumUnattended, BackupForcedOnFreshPcEndsNinetyNine) {
  const std::optional<DWORD> code = Install(L"YES");
  ASSERT_TRUE(code.has_value()) << "the unattended run did not end";
  EXPECT_EQ(*code, 99u);
  EXPECT_EQ(ResultCode(), L"99");
  EXPECT_TRUE(Logged(L"メッセージ：退避先フォルダ C:\\VORNICK_SYS\\ が見つかりません。")) << Narrow(Log());
  EXPECT_FALSE(Exists(L"C:\\VARNEL\\VMENU.EXE"));
}

// A step that fails: exit code 99, and the deploy log names the failing command with the reason.
TEST_F(SampleMediumUnattended, FailingStepIsNamedInTheLog) {
  ASSERT_TRUE(DeleteFileW((Setup() + L"README.TXT").c_str()));
  const std::optional<DWORD> code = Install(L"");
  ASSERT_TRUE(code.has_value()) << "the unattended run did not end";
  EXPECT_EQ(*code, 99u);
  EXPECT_EQ(ResultCode(), L"99");
  EXPECT_TRUE(Logged(L"Copy=README.TXT")) << Narrow(Log());
  EXPECT_TRUE(Logged(L"メッセージ：Varnel クライアント のセットアップに失敗しました。")) << Narrow(Log());
  EXPECT_TRUE(Logged(L"終了：結果コード 99（終了コード 99）")) << Narrow(Log());
}

// Retries converge: whatever a failed or killed run left, the next default run (auto) installs.

std::wstring InstalledVer(const std::wstring& folder) {
  wchar_t ver[16] = {};
  GetPrivateProfileStringW(L"varnel", L"ver", L"", ver, 16, (folder + L"Version.dat").c_str());
  return ver;
}

// A first run killed halfway leaves a partial install folder without its record (Version.dat is
// written only at the end) and, from a backup, a partial archive under its temporary name. The
// folder holds nothing to save: the next run leaves the backup out and installs.
TEST_F(SampleMediumUnattended, RetryAfterAKilledFirstRunInstalls) {
  WriteBytes(L"C:\\VARNEL\\README.TXT", "partial");
  WriteBytes(L"C:\\VARNEL\\VARNEL.CFG", "partial");
  WriteBytes(L"C:\\VORNICK_SYS\\~VNBK0520-0123456789ABCDEF.EXE", "MZ half");
  const std::optional<DWORD> code = Install(L"auto");
  ASSERT_TRUE(code.has_value()) << "the unattended run did not end";
  EXPECT_EQ(*code, 0u) << Narrow(Log());
  EXPECT_TRUE(Logged(L"退避：行わない（インストール先 C:\\VARNEL\\ に完了したインストールの記録（Version.dat）がないため、"
                     L"退避するものはありません）"))
      << Narrow(Log());
  EXPECT_TRUE(Exists(L"C:\\VARNEL\\VMENU.EXE"));
  EXPECT_TRUE(Exists(L"C:\\VARNEL\\CODES.DAT"));
  EXPECT_EQ(InstalledVer(L"C:\\VARNEL\\"), L"5.20");
  EXPECT_FALSE(Exists(L"C:\\VORNICK_SYS\\VNBK0520.EXE"));
}

// A backup killed in the middle of the convert leaves nothing under the archive's name, so the
// next run backs up again and gets a whole archive (a partial one under the name would stand in
// for the data for ever: an existing archive makes every later backup skip).
TEST_F(SampleMediumUnattended, ABackupKilledHalfwayIsMadeAgain) {
  std::optional<DWORD> code = Install(L"");
  ASSERT_EQ(code, std::optional<DWORD>(0u)) << Narrow(Log());
  WritePrivateProfileStringW(L"varnel", L"ver", L"5.10", L"C:\\VARNEL\\Version.dat");
  const std::wstring archiver = Setup() + L"UNLHA32.DLL";
  ASSERT_TRUE(CopyFileW(archiver.c_str(), (Medium() + L"\\UNLHA32.REAL").c_str(), FALSE));
  ASSERT_TRUE(CopyFileW((op::TestProgramFolder() + L"killing_unlha.dll").c_str(), archiver.c_str(), FALSE));
  code = Install(L"auto");
  ASSERT_TRUE(code.has_value()) << "the unattended run did not end";
  EXPECT_EQ(*code, 9u) << "the stand-in did not end the run in the convert";
  EXPECT_FALSE(Exists(L"C:\\VORNICK_SYS\\VNBK0520.EXE")) << "a partial archive under the real name";

  ASSERT_TRUE(CopyFileW((Medium() + L"\\UNLHA32.REAL").c_str(), archiver.c_str(), FALSE));
  code = Install(L"auto");
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0u) << Narrow(Log());
  EXPECT_GT(ReadBytes(L"C:\\VORNICK_SYS\\VNBK0520.EXE").size(), 1000u) << "no whole archive";
  EXPECT_EQ(InstalledVer(L"C:\\VARNEL\\"), L"5.20");
}

// A user deleted one of the backed-up files of the installed version: the backup leaves it out,
// names it in the log, saves the others (and names the archive), and the install goes on.
TEST_F(SampleMediumUnattended, ABackedUpFileDeletedIsSkippedAndNamed) {
  std::optional<DWORD> code = Install(L"");
  ASSERT_EQ(code, std::optional<DWORD>(0u)) << Narrow(Log());
  WritePrivateProfileStringW(L"varnel", L"ver", L"5.10", L"C:\\VARNEL\\Version.dat");
  ASSERT_TRUE(DeleteFileW(L"C:\\VARNEL\\VARNEL.PRJ"));
  code = Install(L"auto");
  ASSERT_TRUE(code.has_value()) << "the unattended run did not end";
  EXPECT_EQ(*code, 0u) << Narrow(Log());
  EXPECT_TRUE(Logged(L"退避：VARNEL.PRJ は C:\\VARNEL\\ にないため、退避しません。")) << Narrow(Log());
  EXPECT_TRUE(Exists(L"C:\\VORNICK_SYS\\VNBK0520.EXE"));
  // The log names the archive made, for whoever has to restore from it.
  EXPECT_TRUE(Logged(L"退避ファイルを作成しました：C:\\VORNICK_SYS\\VNBK0520.EXE")) << Narrow(Log());
  EXPECT_TRUE(Exists(L"C:\\VARNEL\\VARNEL.PRJ"));
  EXPECT_EQ(InstalledVer(L"C:\\VARNEL\\"), L"5.20");
}

// A first install that ran out of disk leaves a partial folder; with room again, the next run
// installs instead of failing on the backup of files that were never installed.
TEST_F(SampleMediumUnattended, AFullDiskThenRoomAgainInstalls) {
  VARNEL_REQUIRE_SMALL_DRIVE();
  struct Cleanup {
    ~Cleanup() {
      for (const wchar_t* f : {L"S:\\VARNEL", L"S:\\VORNICK_SYS"}) RemoveTree(f);
      DeleteFileW(L"S:\\fill.bin");
    }
  } cleanup;
  WriteBytes(Setup() + L"BIG.DAT", std::string(600 * 1024, 'b'));
  WriteBytes(Setup() + L"Stagehand.lst",
             Ansi(L"[SETUP]\r\nTITLE=Varnel\r\nVER=5.20\r\nVERSEC=varnel\r\nDRIVE=S:\r\nHOLDER=VARNEL\\\r\n"
                  L"BACKUPNAME=VNBK0520\r\nBACKUPPATH=VORNICK_SYS\\\r\nBACKUP=VARNEL.CFG\r\nBACKUP=*.DAT\r\n"
                  L"[COMMANDS]\r\nCopy=VARNEL.CFG\r\nCopy=BIG.DAT\r\n"));
  testfiles::FillDrive(L"S:\\fill.bin", 200 * 1024);
  std::optional<DWORD> code = Install(L"auto");
  ASSERT_TRUE(code.has_value()) << "the unattended run did not end";
  EXPECT_EQ(*code, 99u) << Narrow(Log());
  ASSERT_TRUE(Exists(L"S:\\VARNEL\\VARNEL.CFG")) << "the first run should have got this far";
  ASSERT_FALSE(Exists(L"S:\\VARNEL\\BIG.DAT"));

  ASSERT_TRUE(DeleteFileW(L"S:\\fill.bin"));
  code = Install(L"auto");
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0u) << Narrow(Log());
  EXPECT_TRUE(Exists(L"S:\\VARNEL\\BIG.DAT"));
  EXPECT_EQ(InstalledVer(L"S:\\VARNEL\\"), L"5.20");
}

// What the engine made and trusts as administrator.

// A VORNICK_SYS that is a link (made by a user before any install, leading wherever they like) is
// not taken for the data folder: the install makes its own on the install drive.
TEST_F(SampleMediumUnattended, ADataFolderThatIsALinkIsPassedOver) {
  const std::wstring elsewhere = L"D:\\hb_elsewhere";
  ASSERT_TRUE(CreateDirectoryW(elsewhere.c_str(), nullptr));
  struct Cleanup {
    ~Cleanup() {
      hostlinks::ClearFolder(L"D:\\VORNICK_SYS");
      RemoveTree(L"D:\\hb_elsewhere");
    }
  } cleanup;
  ASSERT_TRUE(hostlinks::MakeLink(L"D:", L"VORNICK_SYS", elsewhere)) << "no link made";
  const std::optional<DWORD> code = Install(L"");
  ASSERT_TRUE(code.has_value()) << "the unattended run did not end";
  EXPECT_EQ(*code, 0u) << Narrow(Log());
  EXPECT_TRUE(Logged(L"データフォルダ：C:\\VORNICK_SYS")) << Narrow(Log());
  EXPECT_TRUE(Exists(L"C:\\VORNICK_SYS\\VARNEL.DEF"));
  EXPECT_FALSE(Exists(elsewhere + L"\\VARNEL.DEF"));
}

// True when the object's descriptor is protected and grants exactly SYSTEM and the Administrators
// full control and Users read and execute.
bool IsProtected(const std::wstring& path) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  PACL dacl = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                            &sd) != ERROR_SUCCESS) {
    return false;
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  bool ok = GetSecurityDescriptorControl(sd, &control, &revision) && (control & SE_DACL_PROTECTED) && dacl &&
            dacl->AceCount == 3;
  for (DWORD i = 0; ok && i < dacl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    ok = GetAce(dacl, i, reinterpret_cast<void**>(&ace)) && ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE;
    if (!ok) break;
    const PSID sid = &ace->SidStart;
    BYTE users[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof users;
    CreateWellKnownSid(WinBuiltinUsersSid, nullptr, users, &size);
    // Users may read and run, never write, delete or change the descriptor.
    if (EqualSid(sid, users)) ok = (ace->Mask & (FILE_WRITE_DATA | FILE_APPEND_DATA | DELETE | WRITE_DAC | WRITE_OWNER)) == 0;
  }
  LocalFree(sd);
  return ok;
}

// Where the system keeps the descriptors that programs set (Windows; not Wine, which shows ones
// made from the host's file modes and makes the token's user the owner of everything): a ctest
// entry of its own, so that their skip under Wine does not stand for the other cases.
class WindowsDescriptors : public SampleMediumUnattended {
 protected:
  void SetUp() override {
    SampleMediumUnattended::SetUp();
    const std::wstring probe = Medium() + L"\\probe";
    PSECURITY_DESCRIPTOR sd = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        L"D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)", SDDL_REVISION_1, &sd, nullptr));
    SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
    ASSERT_TRUE(CreateDirectoryW(probe.c_str(), &sa));
    LocalFree(sd);
    if (!IsProtected(probe)) GTEST_SKIP() << "this system keeps no descriptor a program sets";
  }
};

// The install folder the engine makes and the backup archive are for SYSTEM and the Administrators
// (users read and run them); the data folder stays as the drive gives it, for the client writes its
// database there.
TEST_F(WindowsDescriptors, TheInstallFolderAndTheBackupArchiveAreProtected) {
  std::optional<DWORD> code = Install(L"");
  ASSERT_EQ(code, std::optional<DWORD>(0u)) << Narrow(Log());
  EXPECT_TRUE(IsProtected(L"C:\\VARNEL"));
  EXPECT_FALSE(IsProtected(L"C:\\VORNICK_SYS"));
  WritePrivateProfileStringW(L"varnel", L"ver", L"5.10", L"C:\\VARNEL\\Version.dat");
  code = Install(L"auto");
  ASSERT_EQ(code, std::optional<DWORD>(0u)) << Narrow(Log());
  EXPECT_TRUE(IsProtected(L"C:\\VORNICK_SYS\\VNBK0520.EXE"));
}

// Makes the Users group the owner of path (as if a standard user had made it); needs the restore
// privilege, which an administrator's elevated token holds.
bool OwnedByUsers(const std::wstring& path) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
  TOKEN_PRIVILEGES privileges{1, {{{0, 0}, SE_PRIVILEGE_ENABLED}}};
  LookupPrivilegeValueW(nullptr, SE_RESTORE_NAME, &privileges.Privileges[0].Luid);
  AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
  CloseHandle(token);
  BYTE users[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof users;
  if (!CreateWellKnownSid(WinBuiltinUsersSid, nullptr, users, &size)) return false;
  if (SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, users,
                            nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                            nullptr, &sd) != ERROR_SUCCESS) {
    return false;
  }
  const bool same = owner && EqualSid(owner, users);
  LocalFree(sd);
  return same;
}

// A VORNICK_SYS that a standard user made on another drive before any install is not taken for
// the data folder; the install makes its own on the install drive.
TEST_F(WindowsDescriptors, AUserOwnedDataFolderIsPassedOver) {
  ASSERT_TRUE(CreateDirectoryW(L"D:\\VORNICK_SYS", nullptr));
  if (!OwnedByUsers(L"D:\\VORNICK_SYS")) GTEST_SKIP() << "the owner cannot be set here";
  const std::optional<DWORD> code = Install(L"");
  ASSERT_EQ(code, std::optional<DWORD>(0u)) << Narrow(Log());
  EXPECT_TRUE(Logged(L"データフォルダ：C:\\VORNICK_SYS")) << Narrow(Log());
  EXPECT_FALSE(Exists(L"D:\\VORNICK_SYS\\VARNEL.DEF"));
}

}  // namespace
}  // namespace installe2e
