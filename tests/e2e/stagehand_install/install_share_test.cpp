// Sharing the install folder (SERVER=Y) through the stand-in NetApi32.dll in the system folder, and
// through Wine's own, which answers "not supported". The result stays "00" in every case. A
// NetApi32.dll beside the program is never loaded.
#include <gtest/gtest.h>

#include "install_fixture.h"

namespace installe2e {
namespace {

constexpr wchar_t kList[] = L"[SETUP]\r\nTITLE=共有\r\nHOLDER=APP\\\r\nSERVER=Y\r\n[COMMANDS]\r\nCopy=a.txt\r\n";

// HOLDER=APP\ on the second fixed drive: D:\APP is created and shared as APP at level 502 with
// default access; 0 and 2118 are done silently, any other answer shows the failure.
TEST_F(InstallTest, ShareAnswersOfTheStandIn) {
  struct Case {
    unsigned answer;
    bool message;
  } cases[] = {{0, false}, {2118, false}, {5, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    RemoveTree(L"D:\\APP");
    RemoveTree(L"D:\\VORNICK_SYS");
    DeleteFileW((Medium() + L"\\netapi32-calls.txt").c_str());
    WriteMedium(L"a.txt", "A");
    WriteList(kList);
    UseShareStandIn(c.answer);
    StartAutomatic(L"D:\\");
    if (c.message) {
      const op::MessageBoxInfo info = Answer(L"OK");
      EXPECT_EQ(info.text, L"D:\\APPの共有設定に失敗しました。");
      EXPECT_EQ(info.icon, op::BoxIcon::Stop);
    }
    if (!c.message && !app.WaitForExit(op::Millis(20000))) {
      HWND box = op::WaitForMessageBox(app.Id(), L"Stagehand", op::Millis(1000));
      FAIL() << "a message box waited: " << (box ? Ansi(op::ReadMessageBox(box).text) : std::string("none"));
    }
    ASSERT_TRUE(Ended());
    EXPECT_EQ(ResultCode(), L"00");
    EXPECT_EQ(ReadBytes(L"D:\\APP\\a.txt"), "A");
    EXPECT_EQ(ShareCalls(),
              "server=<null> level=502 name=APP type=0 remark=<null> permissions=0 max=-1 current=0 path=D:\\APP "
              "password=<null> reserved=0 security=<null>\n");
  }
}

// A NetApi32.dll lying beside Stagehand.exe (a medium copied into a folder anyone may write to) is
// not loaded, even where the program's folder comes first in the search order ("native first"
// makes Wine follow Windows' order for the name): the system's library answers, here Wine's, which
// cannot share, and the stranger records no call.
TEST_F(InstallTest, NetApiBesideTheProgramIsNotLoaded) {
  WriteMedium(L"a.txt", "A");
  WriteList(kList);
  PutNetApiBesideProgram();
  SetNetApiOrder(L"native,builtin");
  StartAutomatic(L"D:\\");
  const op::MessageBoxInfo info = Answer(L"OK");
  EXPECT_EQ(info.text, L"D:\\APPの共有設定に失敗しました。");
  ASSERT_TRUE(Ended());
  EXPECT_EQ(ResultCode(), L"00");
  EXPECT_EQ(ShareCalls(), "<missing>") << "the library beside the program ran";
}

TEST_F(InstallTest, WinesOwnShareFails) {
  WriteMedium(L"a.txt", "A");
  WriteList(kList);
  StartAutomatic(L"D:\\");
  const op::MessageBoxInfo info = Answer(L"OK");
  EXPECT_EQ(info.text, L"D:\\APPの共有設定に失敗しました。");
  ASSERT_TRUE(Ended());
  EXPECT_EQ(ResultCode(), L"00");
}

}  // namespace
}  // namespace installe2e
