// The launcher's answers logged once given, its command line ignored when it holds none of its
// switches, and a result file from before that cannot be deleted.
#include "tests/e2e/doorman/doorman_fixture.h"

namespace {

using namespace std::chrono_literals;
using namespace doormane2e;
using testfiles::ReadBytes;

// A box's answer goes to the deploy log once it is given: while the closing box waits for a
// button, the log has its text and no answer; after the press it has the answer.
TEST_F(DoormanE2E, AnswerLoggedOnlyOnceGiven) {
  PlaceProgram(L"S1\\STAGEHAND.EXE", L"00");
  WriteList(Init() + L"[COMMAND1]\r\nEXEC=S1\\STAGEHAND.EXE\r\n");
  const std::wstring deployLog = L"D:\\" + name_ + L".deploy.log";
  cleanup_.push_back(deployLog);
  doorman_ = op::Start(L"\"" + medium_ + L"Doorman.exe\" /new /log:" + deployLog, medium_);
  HWND box = op::WaitForMessageBox(doorman_.Id(), L"", 30s);
  ASSERT_TRUE(box);
  const std::wstring before = FromUtf8(ReadBytes(deployLog));
  EXPECT_NE(before.find(L"メッセージ（情報、Doorman）：インストールが完了しました。"), std::wstring::npos);
  EXPECT_EQ(before.find(L"応答："), std::wstring::npos) << text::ToAnsi(before);
  op::ClickMessageBoxButton(box, L"OK");
  EXPECT_EQ(Ended(), 0u);
  EXPECT_NE(FromUtf8(ReadBytes(deployLog)).find(L"応答：OK\r\n"), std::wstring::npos);
}

// An argument that is none of the launcher's switches leaves the launcher as it always was: it
// ignores its command line and shows its form (no command-line box, no deploy log lines).
TEST_F(DoormanE2E, ArgumentThatIsNoSwitchShowsTheForm) {
  PlaceProgram(L"S\\STAGEHAND.EXE", L"00");
  WriteList(Init() + L"[COMMAND1]\r\nEXEC=S\\STAGEHAND.EXE\r\n");
  wchar_t programData[MAX_PATH] = {};
  ASSERT_GT(GetEnvironmentVariableW(L"ProgramData", programData, MAX_PATH), 0u);
  const std::wstring defaultLog = std::wstring(programData) + L"\\Varnel\\Logs\\Doorman.log";
  const std::string logBefore = ReadBytes(defaultLog);
  doorman_ = op::Start(L"\"" + medium_ + L"Doorman.exe\" foo", medium_);
  HWND form = op::WaitForWindow({doorman_.Id(), L"Doorman", L""});
  ASSERT_TRUE(form);
  EXPECT_FALSE(op::WaitForMessageBox(doorman_.Id(), L"", 1500ms));
  EXPECT_TRUE(op::IsEnabled(Control(form, L"BtnNew")));
  ASSERT_TRUE(op::Click(Control(form, L"BtnNew")));
  EXPECT_EQ(Answer().text, kDone);
  EXPECT_EQ(Ended(), 0u);
  EXPECT_EQ(Calls().size(), 1u);
  EXPECT_EQ(ReadBytes(defaultLog), logBefore);
}

// A result file from before that cannot be deleted would stand for this run's steps: the flow
// ends with a box and exit code 9 instead of reporting its "00" as a success.
TEST_F(DoormanE2E, UndeletableOldResultFileEndsTheRun) {
  PlaceProgram(L"S\\STAGEHAND.EXE", L"none");
  WriteList(Init() + L"[COMMAND1]\r\nEXEC=S\\STAGEHAND.EXE\r\n");
  WritePrivateProfileStringW(L"Cond", L"1", L"00", resultFile_.c_str());
  ASSERT_TRUE(SetFileAttributesW(resultFile_.c_str(), FILE_ATTRIBUTE_READONLY));
  HWND form = StartDoorman();
  ASSERT_TRUE(form);
  ASSERT_TRUE(op::Click(Control(form, L"BtnNew")));
  const auto box = Answer();
  SetFileAttributesW(resultFile_.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(box.text, L"結果ファイル " + resultFile_ + L" を削除できないため、インストールを中止します。");
  EXPECT_EQ(Ended(), 9u);
  EXPECT_TRUE(Calls().empty());
}

}  // namespace
