// Start-up of Stagehand.exe: command line, result file, setup list, form layout and handlers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "operator.h"
#include "stagehand_fixture.h"

namespace stagehande2e {
namespace {

using Items = std::vector<std::wstring>;

std::wstring List(const std::wstring& setupLines) {
  return L"[SETUP]\r\nTITLE=ヴァーネル\r\nMESS=注意一\r\nMESS=注意二\r\nHOLDER=varnel\\\r\n" + setupLines;
}
constexpr wchar_t kCaption[] = L"ヴァーネル ";

// "00" is an interactive run that still reports: 中止 leaves "09" under the result key.
TEST_F(StagehandTest, CancelLeavesNineUnderTheResultKey) {
  WriteList(List(L""));
  Start(L"00 " + QuotedResult() + L" 1");
  ASSERT_NE(WaitForSelection(kCaption), nullptr);
  Cancel();
  EXPECT_EQ(ResultCode(L"1"), L"09");
  EXPECT_EQ(app.WaitForExit(), std::optional<DWORD>(9)) << "the exit code is the result code";
}

// Any count but none or three is refused before anything is taken: no result file.
TEST_F(StagehandTest, TwoArgumentsAreRefusedWithoutResultFile) {
  WriteList(List(L""));
  Start(L"00 " + QuotedResult());
  HWND box = op::WaitForMessageBox(app.Id(), L"Stagehand");
  ASSERT_NE(box, nullptr);
  const op::MessageBoxInfo info = op::ReadMessageBox(box);
  EXPECT_EQ(info.text, L"パラメータ数エラー");
  EXPECT_EQ(info.icon, op::BoxIcon::Stop);
  ASSERT_TRUE(op::ClickMessageBoxButton(box, L"OK"));
  ASSERT_TRUE(app.WaitForExit().has_value());
  EXPECT_FALSE(ResultFileExists());
  EXPECT_EQ(app.WaitForExit(), std::optional<DWORD>(98)) << "no result code: 98";
}

// An automatic run without its setup list: the loader's message, then "99"; no run.
TEST_F(StagehandTest, MissingListEndsWithNinetyNine) {
  Start(L"D:\\ " + QuotedResult() + L" 1");
  HWND box = op::WaitForMessageBox(app.Id(), L"Stagehand");
  ASSERT_NE(box, nullptr);
  const op::MessageBoxInfo info = op::ReadMessageBox(box);
  EXPECT_EQ(info.text, L"Stagehand.lst ファイルが見つかりません。");
  EXPECT_EQ(info.icon, op::BoxIcon::Stop);
  ASSERT_TRUE(op::ClickMessageBoxButton(box, L"OK"));
  ASSERT_TRUE(app.WaitForExit().has_value());
  EXPECT_EQ(ResultCode(L"1"), L"99");
  EXPECT_EQ(app.WaitForExit(), std::optional<DWORD>(99));
}

// A drive argument makes the run automatic on that drive, with no operator input: the run ends
// with "00" and its install record in the drive's install folder. A CD-ROM drive is not offered,
// so its letter falls back to the first drive.
TEST_F(StagehandTest, DriveArgumentRunsWithoutOperator) {
  struct Case {
    const wchar_t* argument;
    const wchar_t* root;
  };
  for (const Case c : {Case{L"d:", L"D:\\"}, Case{L"e:", L"C:\\"}}) {
    const std::wstring install = std::wstring(c.root) + L"STAGEHAND_E2E_AUTO\\";
    const std::wstring dataFolder = std::wstring(c.root) + L"VORNICK_SYS";
    WriteList(L"[SETUP]\r\nTITLE=自動\r\nVER=1.0\r\nHOLDER=stagehand_e2e_auto\\\r\n");
    Start(std::wstring(c.argument) + L" " + QuotedResult() + L" 7");
    ASSERT_TRUE(app.WaitForExit(op::Millis(60000)).has_value()) << "the automatic run waited for input";
    EXPECT_EQ(ResultCode(L"7"), L"00") << c.argument;
    EXPECT_EQ(app.WaitForExit(), std::optional<DWORD>(0)) << c.argument;
    wchar_t ver[16] = {};
    GetPrivateProfileStringW(L"setup", L"ver", L"", ver, 16, (install + L"Version.dat").c_str());
    EXPECT_EQ(std::wstring(ver), L"1.0") << "no install record on " << c.root;
    EXPECT_NE(GetFileAttributesW(dataFolder.c_str()), INVALID_FILE_ATTRIBUTES) << "no data folder made on " << c.root;
    RemoveTree(install.substr(0, install.size() - 1));
    RemoveTree(dataFolder);
  }
}

// The drive list leaves CD-ROM and removable drives out, upper-cases the roots and preselects the
// requested drive, else the first; Edit1 is the root and HOLDER upper-cased.
TEST_F(StagehandTest, DriveListAndPreselection) {
  struct Case {
    const wchar_t* drive;
    const wchar_t* selected;
  };
  for (const Case c : {Case{L"d:", L"D:\\"}, Case{L"e:\\", L"C:\\"}, Case{L"q:", L"C:\\"}}) {
    WriteList(List(L"DRIVE=" + std::wstring(c.drive) + L"\r\n"));
    Start();
    ASSERT_NE(WaitForSelection(kCaption), nullptr) << c.drive;
    HWND combo = Control(L"ComboBox1");
    const Items items = op::ItemsOf(combo);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0], L"C:\\");
    for (const wchar_t* never : {L"E:\\", L"F:\\", L"T:\\"}) {
      EXPECT_EQ(std::find(items.begin(), items.end(), never), items.end()) << never;
    }
    EXPECT_NE(std::find(items.begin(), items.end(), L"D:\\"), items.end());
    const int selected = op::SelectedIndex(combo);
    ASSERT_GE(selected, 0);
    EXPECT_EQ(items[selected], c.selected) << c.drive;
    EXPECT_EQ(op::TextOf(Control(L"Edit1")), std::wstring(c.selected) + L"VARNEL\\");
    // Picking another drive moves Edit1 and Edit2 with it.
    const int other = selected == 0 ? 1 : 0;
    ASSERT_TRUE(op::SelectItem(combo, other));
    EXPECT_TRUE(op::WaitUntil([&] { return op::TextOf(Control(L"Edit1")) == items[other] + L"VARNEL\\"; }));
    Cancel();
  }
}

// Without CLIENT=Y the server group goes, what is below moves up 43 pixels and the panel is 366
// high; with it, "実行" wants a server name first. Both keep the panel centred on the screen.
TEST_F(StagehandTest, SelectionPanelLayout) {
  struct Case {
    const wchar_t* lines;
    bool client;
    int panelHeight;
    int shift;
  };
  for (const Case c : {Case{L"", false, 366, 43},
                       Case{L"CLIENT=Y\r\nBACKUPNAME=bk\r\nBACKUPPATH=SAVE\\\r\nBACKUP=a\r\n", true, 409, 0}}) {
    WriteList(List(c.lines));
    Start();
    ASSERT_NE(WaitForSelection(kCaption), nullptr);
    EXPECT_EQ(op::TextOf(Control(L"Label2")), L"ヴァーネル のセットアップを開始します。");
    EXPECT_EQ(op::TextOf(Control(L"Label1")), L"注意一\r\n注意二\r\n");
    const op::Box panel = op::BoundsInParent(Control(L"Panel1"));
    const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    EXPECT_EQ(panel.left, (screen.right - 409) / 2);
    EXPECT_EQ(panel.top, (screen.bottom - 409) / 2) << "the panel keeps the top of its full height";
    EXPECT_EQ(panel.width, 409);
    EXPECT_EQ(panel.height, c.panelHeight);
    EXPECT_EQ(op::IsShown(Control(L"GroupBox4")), c.client);
    EXPECT_EQ(op::BoundsInParent(Control(L"GroupBox3")).top, 314 - c.shift);
    EXPECT_EQ(op::BoundsInParent(Control(L"Button1")).top, 365 - c.shift);
    EXPECT_EQ(op::BoundsInParent(Control(L"Button2")).top, 365 - c.shift);
    // The backup choice needs BACKUPNAME= and a BACKUP= entry. It is made after the panel shows,
    // within the same initialisation: wait for its last step (the box's state, Edit2's text).
    HWND check = Control(L"CheckBox1");
    EXPECT_TRUE(op::WaitUntil([&] {
      return op::IsEnabled(check) == c.client && op::TextOf(Control(L"Edit2")) == (c.client ? L"C:\\SAVE\\" : L"");
    }));
    EXPECT_EQ(op::IsChecked(check), c.client);
    EXPECT_EQ(op::IsEnabled(check), c.client);
    EXPECT_EQ(op::IsEnabled(Control(L"Edit2")), c.client);
    EXPECT_EQ(op::IsEnabled(Control(L"Button3")), c.client);
    EXPECT_EQ(op::IsEnabled(Control(L"Label8")), c.client);
    EXPECT_EQ(op::TextOf(Control(L"Edit2")), c.client ? L"C:\\SAVE\\" : L"");
    if (c.client) {
      ASSERT_TRUE(op::Click(Control(L"Button1")));
      HWND box = op::WaitForMessageBox(app.Id(), L"Stagehand");
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(op::ReadMessageBox(box).text, L"サーバ名を指定して下さい。");
      ASSERT_TRUE(op::ClickMessageBoxButton(box, L"OK"));
      ASSERT_TRUE(op::WaitForWindowGone(box));
      EXPECT_TRUE(op::IsShown(Control(L"Panel1"))) << "the form keeps waiting";
    }
    Cancel();
  }
}

// A title too wide at 36 points shrinks until it fits the screen width less 50 pixels.
TEST_F(StagehandTest, LongTitleShrinksToFit) {
  WriteList(List(L""));
  Start();
  ASSERT_NE(WaitForSelection(kCaption), nullptr);
  const op::Box full = op::BoundsInParent(Control(L"Label6"));
  Cancel();

  std::wstring longTitle;
  for (int i = 0; i < 40; ++i) longTitle += L"長い";
  WriteList(L"[SETUP]\r\nTITLE=" + longTitle + L"\r\n");
  Start();
  ASSERT_NE(WaitForSelection(longTitle + L" "), nullptr);
  const op::Box title = op::BoundsInParent(Control(L"Label6"));
  const op::Box shadow = op::BoundsInParent(Control(L"Label7"));
  EXPECT_LE(title.width, GetSystemMetrics(SM_CXSCREEN) - 50);
  EXPECT_GT(title.width, (GetSystemMetrics(SM_CXSCREEN) - 50) * 3 / 4) << "shrunk no further than needed";
  EXPECT_LT(title.height, full.height);
  EXPECT_EQ(shadow.height, title.height) << "the shadow takes the title's size";
  EXPECT_EQ(title.left, 4);
  EXPECT_EQ(shadow.left, 8);
  Cancel();
}

// Ctrl+Shift+F12 switches Edit1 between read-only and editable; twice is read-only again.
TEST_F(StagehandTest, CtrlShiftF12TogglesInstallFolder) {
  WriteList(List(L""));
  Start();
  ASSERT_NE(WaitForSelection(kCaption), nullptr);
  HWND edit = Control(L"Edit1");
  ASSERT_TRUE(op::IsReadOnly(edit));
  ASSERT_TRUE(op::PressKey(form, VK_F12, op::kCtrl | op::kShift));
  EXPECT_TRUE(op::WaitUntil([&] { return !op::IsReadOnly(edit); }));
  ASSERT_TRUE(op::PressKey(form, VK_F12, op::kShift));  // without Ctrl: nothing
  ASSERT_TRUE(op::PressKey(form, VK_F12, op::kCtrl | op::kShift));
  EXPECT_TRUE(op::WaitUntil([&] { return op::IsReadOnly(edit); }));
  Cancel();
}

}  // namespace
}  // namespace stagehande2e
