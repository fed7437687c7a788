// Whole installations with Stagehand.exe: automatic and interactive runs, the version gate and
// question, the data folder, a failing command, the project file, the window closed mid-run.
#include <gtest/gtest.h>

#include "install_fixture.h"

namespace installe2e {
namespace {

constexpr wchar_t kTitle[] = L"見本 ";

std::wstring List(const std::wstring& setup, const std::wstring& commands, const std::wstring& more = L"") {
  return L"[SETUP]\r\nTITLE=見本\r\nVER=2.00\r\nVERSEC=sample\r\nHOLDER=SHE2E\\\r\n" + setup + L"[COMMANDS]\r\n" +
         commands + more;
}

std::wstring Today() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  wchar_t b[16];
  swprintf(b, 16, L"%04u%02u%02u", t.wYear, t.wMonth, t.wDay);
  return b;
}

std::wstring Profile(const std::wstring& file, const wchar_t* section, const wchar_t* key) {
  wchar_t v[128] = {};
  GetPrivateProfileStringW(section, key, L"<none>", v, 128, file.c_str());
  return v;
}

// An automatic run: no message, "00", the install record written, the log gone; the project
// file's [MDB] line rewritten and its [OTHER] line not; the data folder made on the install drive.
TEST_F(InstallTest, AutomaticRunCompletesSilently) {
  WriteMedium(L"a.txt", "A");
  WriteMedium(L"P.PRJ", "[MDB]\r\nA=$I\\x.mdb\r\nT=$TS\r\n[OTHER]\r\nA=$I\\x.mdb");
  WritePyxeSettings(L"C:\\PYXE\\");
  WriteList(List(L"", L"Copy=a.txt\r\n", L"[PYXE]\r\nPRJCPY=$DP\\P.PRJ,$I\\P.PRJ\r\n"));
  StartAutomatic(L"C:\\");
  ASSERT_TRUE(Ended()) << "the automatic run waited for input";
  EXPECT_EQ(ResultCode(), L"00");
  EXPECT_EQ(ReadBytes(L"C:\\SHE2E\\a.txt"), "A");
  EXPECT_FALSE(Exists(L"C:\\SHE2E\\Stagehand.log"));
  EXPECT_EQ(Profile(L"C:\\SHE2E\\Version.dat", L"sample", L"ver"), L"2.00");
  EXPECT_EQ(Profile(L"C:\\SHE2E\\Version.dat", L"sample", L"date"), Today());
  EXPECT_EQ(ReadBytes(L"C:\\SHE2E\\P.PRJ"),
            "[MDB]\r\nA=C:\\SHE2E\\x.mdb\r\nT=C:\\VORNICK_SYS\r\n[OTHER]\r\nA=$I\\x.mdb\r\n");
  EXPECT_TRUE(Exists(L"C:\\VORNICK_SYS"));
  EXPECT_FALSE(Exists(L"D:\\VORNICK_SYS"));
}

// An interactive run ends with "終了" on the cancel button and the final message.
TEST_F(InstallTest, InteractiveRunEndsWithShuuryou) {
  WriteMedium(L"a.txt", "A");
  WriteList(List(L"DRIVE=C:\r\n", L"Copy=a.txt\r\n"));
  StartInteractive();
  ASSERT_NE(WaitForForm(kTitle), nullptr);
  ASSERT_TRUE(op::Click(Control(L"Button1")));
  HWND box = nullptr;
  const op::MessageBoxInfo info = Answer(L"", &box);
  EXPECT_EQ(info.text, L"見本 のセットアップを終了しました。");
  EXPECT_EQ(info.icon, op::BoxIcon::Warning);
  EXPECT_EQ(op::TextOf(Control(L"Button2")), L"終了");
  EXPECT_FALSE(op::IsShown(Control(L"Panel2")));
  ASSERT_TRUE(box && op::ClickMessageBoxButton(box, L"OK"));
  ASSERT_TRUE(Ended());
  EXPECT_EQ(ResultCode(), L"00");
  EXPECT_EQ(ReadBytes(L"C:\\SHE2E\\a.txt"), "A");
  EXPECT_FALSE(Exists(L"C:\\SHE2E\\Stagehand.log"));
}

// LASTVER without an install record: "01" and nothing on disk.
TEST_F(InstallTest, LastVerWithoutRecordRefuses) {
  WriteMedium(L"a.txt", "A");
  WriteList(List(L"LASTVER=1.00\r\n", L"Copy=a.txt\r\n"));
  StartAutomatic(L"C:\\");
  const op::MessageBoxInfo info = Answer(L"OK");
  EXPECT_EQ(info.text, L"前回のバージョンがインストールされていません。インストールを中止します。");
  EXPECT_EQ(info.icon, op::BoxIcon::Stop);
  ASSERT_TRUE(Ended());
  EXPECT_EQ(ResultCode(), L"01");
  EXPECT_FALSE(Exists(L"C:\\SHE2E"));
  EXPECT_FALSE(Exists(L"C:\\VORNICK_SYS"));
}

// The recorded version and date in the question; Cancel gives "01" and changes nothing.
TEST_F(InstallTest, AlreadyInstalledQuestionCancelled) {
  WriteMedium(L"a.txt", "A");
  CreateDirectoryW(L"D:\\SHE2E", nullptr);
  const std::string record = "[sample]\r\nver=2.00\r\ndate=20240315\r\n";
  WriteBytes(L"D:\\SHE2E\\Version.dat", record);
  WriteList(List(L"", L"Copy=a.txt\r\n"));
  StartAutomatic(L"D:\\");
  HWND box = op::WaitForMessageBox(app.Id(), L"Stagehand", op::Millis(60000));
  ASSERT_NE(box, nullptr);
  const op::MessageBoxInfo info = op::ReadMessageBox(box);
  EXPECT_EQ(info.text, L"2.00は2024年03月15日にインストール済みです。インストールを実行しますか？");
  EXPECT_EQ(info.icon, op::BoxIcon::Question);
  ASSERT_EQ(info.buttons.size(), 2u);
  ASSERT_TRUE(op::ClickMessageBoxButton(box, info.buttons[1]));
  ASSERT_TRUE(Ended());
  EXPECT_EQ(ResultCode(), L"01");
  EXPECT_FALSE(Exists(L"D:\\SHE2E\\a.txt"));
  EXPECT_EQ(ReadBytes(L"D:\\SHE2E\\Version.dat"), record);
}

// A data folder on another fixed drive (D:) is used; none is made on the install drive (C:).
TEST_F(InstallTest, DataFolderFoundOnAnotherFixedDrive) {
  WriteMedium(L"a.txt", "A");
  ASSERT_TRUE(CreateDirectoryW(L"D:\\VORNICK_SYS", nullptr));
  WriteList(List(L"", L"Copy=$DP\\a.txt,$TS\\a.txt\r\n"));
  StartAutomatic(L"C:\\");
  ASSERT_TRUE(Ended());
  EXPECT_EQ(ResultCode(), L"00");
  EXPECT_EQ(ReadBytes(L"D:\\VORNICK_SYS\\a.txt"), "A");
  EXPECT_FALSE(Exists(L"C:\\VORNICK_SYS"));
}

// A command that fails without a text of its own: the system's text, then the failure message;
// the log stays with that text as its last line. "$M" stays as written without [PYXE].
TEST_F(InstallTest, FailingCommandKeepsTheLog) {
  WriteMedium(L"a.txt", "A");
  WriteList(List(L"", L"Copy=$DP\\a.txt,$I\\$M.txt\r\nDelete=none.txt\r\nCopy=a.txt\r\n"));
  StartAutomatic(L"C:\\");
  const op::MessageBoxInfo first = Answer(L"OK");
  EXPECT_FALSE(first.text.empty());
  EXPECT_EQ(first.icon, op::BoxIcon::Stop);
  const op::MessageBoxInfo second = Answer(L"OK");
  EXPECT_EQ(second.text, L"見本 のセットアップに失敗しました。");
  EXPECT_EQ(second.icon, op::BoxIcon::Stop);
  ASSERT_TRUE(Ended());
  EXPECT_EQ(ResultCode(), L"99");
  EXPECT_EQ(ReadBytes(L"C:\\SHE2E\\$M.txt"), "A");
  EXPECT_FALSE(Exists(L"C:\\SHE2E\\a.txt"));
  EXPECT_EQ(ReadBytes(L"C:\\SHE2E\\Stagehand.log"),
            Ansi(L"インストール先：C:\\SHE2E\\\r\nCopy=" + Medium() + L"\\a.txt,C:\\SHE2E\\$M.txt\r\nDelete=none.txt\r\n" +
                 first.text + L"\r\n"));
  EXPECT_FALSE(Exists(L"C:\\SHE2E\\Version.dat"));
}

// Between commands the status panel may stay on the screen, but never behind a question: when
// the Pause box comes the panel is gone, and the run goes on to show it again.
TEST_F(InstallTest, StatusPanelHiddenWhileAPauseWaits) {
  WriteMedium(L"a.txt", "A");
  WriteList(List(L"", L"Copy=a.txt\r\nCopy=$DP\\a.txt,$I\\b.txt\r\nPause=続けます\r\nDelete=b.txt\r\n"
                         L"Copy=$DP\\a.txt,$I\\c.txt\r\n"));
  StartAutomatic(L"C:\\");
  HWND box = op::WaitForMessageBox(app.Id(), L"Stagehand", op::Millis(60000));
  ASSERT_NE(box, nullptr);
  form = op::FindWindowOf({app.Id(), kTitle, L""});
  ASSERT_NE(form, nullptr);
  EXPECT_FALSE(op::IsShown(Control(L"Panel2")));
  EXPECT_EQ(op::TextOf(Control(L"Label5")), L"C:\\SHE2E\\b.txt （複写）");
  ASSERT_TRUE(op::ClickMessageBoxButton(box, L"OK"));
  ASSERT_TRUE(Ended());
  EXPECT_EQ(ResultCode(), L"00");
  EXPECT_FALSE(Exists(L"C:\\SHE2E\\b.txt"));
  EXPECT_EQ(ReadBytes(L"C:\\SHE2E\\c.txt"), "A");
}

// The window closed while a Pause box waits: the result file gets the code of that moment, then
// the final code when the run ends.
TEST_F(InstallTest, WindowClosedDuringRunLeavesFinalCode) {
  WriteMedium(L"a.txt", "A");
  WriteList(List(L"", L"Pause=続けます\r\nCopy=a.txt\r\n"));
  StartAutomatic(L"C:\\");
  HWND box = op::WaitForMessageBox(app.Id(), L"Stagehand", op::Millis(60000));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(op::ReadMessageBox(box).text, L"続けます");
  HWND main = op::FindWindowOf({app.Id(), kTitle, L""});
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(op::CloseWindow(main));
  EXPECT_TRUE(op::WaitUntil([&] { return ResultCode() == L"99"; })) << "no code written on the close";
  ASSERT_TRUE(op::ClickMessageBoxButton(box, L"OK"));
  ASSERT_TRUE(Ended());
  EXPECT_EQ(ResultCode(), L"00");
  EXPECT_EQ(ReadBytes(L"C:\\SHE2E\\a.txt"), "A");
}

// The server dialog: rooted at the Network folder with its title; a cancel empties Edit3 even
// after typing.
TEST_F(InstallTest, ServerDialogCancelEmptiesTheName) {
  WriteList(List(L"CLIENT=Y\r\n", L""));
  Start(L"");
  ASSERT_NE(WaitForForm(kTitle), nullptr);
  HWND edit3 = Control(L"Edit3");
  ASSERT_TRUE(op::SetText(edit3, L"typed"));
  ASSERT_TRUE(op::Click(Control(L"Button4")));
  HWND dialog = nullptr;
  ASSERT_TRUE(op::WaitUntil([&] {
    for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
      DWORD pid = 0;
      GetWindowThreadProcessId(w, &pid);
      if (pid == app.Id() && IsWindowVisible(w) && op::ClassOf(w) == L"#32770" &&
          op::FindControl(w, {.text = L"サーバの選択"})) {
        dialog = w;
        return true;
      }
    }
    return false;
  })) << "no browse dialog titled サーバの選択";
  ASSERT_TRUE(op::Click(GetDlgItem(dialog, IDCANCEL)));
  EXPECT_TRUE(op::WaitUntil([&] { return op::TextOf(edit3).empty(); }));
  ASSERT_TRUE(op::Click(Control(L"Button2")));
  ASSERT_TRUE(Ended());
}

}  // namespace
}  // namespace installe2e
