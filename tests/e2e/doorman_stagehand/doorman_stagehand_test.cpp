// Doorman.exe with the real Stagehand.exe on a sandbox medium D:\<name>\ (Doorman.exe,
// Doorman.lst, SETUP\ with Stagehand.exe, UNLHA32.DLL, Stagehand.lst and a file to copy), driven
// like an operator: both programs' windows and message boxes are answered from here.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/scrambler.h"
#include "operator.h"
#include "tests/e2e/stagehand_install/install_fixture.h"
#include "winui/control_id.h"

namespace {

using namespace std::chrono_literals;
using installe2e::Exists;
using installe2e::ReadBytes;
using installe2e::RemoveTree;
using installe2e::WriteBytes;

constexpr op::Millis kBound = 60s;  // a setup run under Wine takes a few seconds
constexpr wchar_t kCaption[] = L"連携試験 ";  // the setup engine's form: TITLE= and a blank
constexpr wchar_t kDone[] = L"インストールが完了しました。";
constexpr wchar_t kFailed[] = L"インストールに失敗しました。再度インストールを実行して下さい。";

// What an installation may leave on the machine; removed before and after each test.
const wchar_t* const kMachineFolders[] = {L"C:\\DMSH", L"D:\\DMSH", L"C:\\VORNICK_SYS", L"D:\\VORNICK_SYS"};

std::wstring LongTempFolder() {
  wchar_t temp[MAX_PATH] = {}, longForm[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  GetLongPathNameW(temp, longForm, MAX_PATH);
  std::wstring t = longForm;
  if (t.back() != L'\\') t += L'\\';
  return t;
}

std::wstring Today() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  wchar_t b[16];
  swprintf(b, 16, L"%04u年%02u月%02u日", t.wYear, t.wMonth, t.wDay);
  return b;
}

class DoormanStagehand : public testing::Test {
 protected:
  void SetUp() override {
    for (const wchar_t* folder : kMachineFolders) RemoveTree(folder);
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    name_ = L"dmsh_" + std::wstring(info->name(), info->name() + std::strlen(info->name()));
    medium_ = L"D:\\" + name_ + L"\\";
    RemoveTree(L"D:\\" + name_);
    ASSERT_TRUE(CreateDirectoryW(medium_.c_str(), nullptr));
    ASSERT_TRUE(
        CopyFileW((op::TestProgramFolder() + L"Doorman.exe").c_str(), (medium_ + L"Doorman.exe").c_str(), FALSE));
    PlaceEngine(L"SETUP");
    resultFile_ = LongTempFolder() + name_ + L".ini";
    DeleteFileW(resultFile_.c_str());
  }
  void TearDown() override {
    if (doorman_.Valid() && doorman_.IsRunning()) doorman_.Terminate();
    if (stagehand_.Valid() && stagehand_.IsRunning()) stagehand_.Terminate();
    doorman_.WaitForExit();
    stagehand_.WaitForExit();
    RemoveTree(L"D:\\" + name_);
    DeleteFileW(resultFile_.c_str());
    for (const wchar_t* folder : kMachineFolders) RemoveTree(folder);
  }

  // Stagehand.exe with UNLHA32.DLL, which it binds at load time, in medium\folder.
  void PlaceEngine(const std::wstring& folder) {
    ASSERT_TRUE(CreateDirectoryW((medium_ + folder).c_str(), nullptr));
    for (const wchar_t* file : {L"Stagehand.exe", L"UNLHA32.DLL"}) {
      const std::wstring target = medium_ + folder + L"\\" + file;
      ASSERT_TRUE(CopyFileW((op::TestProgramFolder() + file).c_str(), target.c_str(), FALSE));
    }
  }
  // Stagehand.lst in medium\folder installing to D:\DMSH\ with further [SETUP] keys and the
  // commands; a.txt beside it holds content.
  void WriteSetupList(const std::wstring& commands, const std::string& content = "A",
                      const std::wstring& folder = L"SETUP", const std::wstring& keys = L"") {
    WriteBytes(medium_ + folder + L"\\a.txt", content);
    WriteBytes(medium_ + folder + L"\\Stagehand.lst",
               installe2e::Ansi(L"[SETUP]\r\nTITLE=連携試験\r\nVER=1.00\r\nVERSEC=dmsh\r\nHOLDER=DMSH\\\r\nDRIVE=D:\r\n" +
                                keys + L"[COMMANDS]\r\n" + commands));
  }
  // Doorman.lst: [INIT] with LOG= (unless withLog is false) and init, then the sections, whose
  // programs lie below the medium folder; "<S>" stands for the setup engine in its SETUP folder.
  void WriteDoormanList(const std::wstring& init, std::wstring sections, bool withLog = true) {
    for (std::size_t at; (at = sections.find(L"<S>")) != std::wstring::npos;)
      sections.replace(at, 3, L"SETUP\\STAGEHAND.EXE");
    const std::wstring log = withLog ? L"LOG=" + name_ + L".ini\r\n" : L"";
    WriteBytes(medium_ + L"Doorman.lst", installe2e::Ansi(L"[INIT]\r\nTITLE=連携\r\n" + log + init + sections));
  }

  // Starts Doorman.exe from the medium, chooses the edition and presses one of its buttons.
  void StartDoormanAndPress(const wchar_t* button, bool prefectural = false) {
    doorman_ = op::Start(L"\"" + medium_ + L"Doorman.exe\"", medium_);
    ASSERT_TRUE(doorman_.Valid());
    HWND form = op::WaitForWindow({doorman_.Id(), L"Doorman", L""});
    ASSERT_TRUE(form);
    if (prefectural) {
      HWND edition = op::FindControl(form, {.id = winui::ControlId(L"RBtnT")});
      ASSERT_TRUE(op::Click(edition));
      ASSERT_TRUE(op::WaitUntil([&] { return op::IsChecked(edition); }));
    }
    ASSERT_TRUE(op::Click(op::FindControl(form, {.id = winui::ControlId(button)})));
  }
  // Doorman's next message box, answered with OK; then Doorman ends.
  op::MessageBoxInfo DoormanReport() {
    HWND box = op::WaitForMessageBox(doorman_.Id(), L"Doorman", kBound);
    EXPECT_TRUE(box) << "no message box of Doorman";
    if (!box) return {};
    op::MessageBoxInfo info = op::ReadMessageBox(box);
    EXPECT_TRUE(op::ClickMessageBoxButton(box, L"OK"));
    EXPECT_TRUE(doorman_.WaitForExit(20s).has_value()) << "Doorman did not end after its report";
    return info;
  }

  // The setup engine started by Doorman: its form with the selection panel shown.
  HWND StagehandForm() {
    HWND form = op::WaitForWindow({0, kCaption, L""}, kBound);
    if (!form) return nullptr;
    Adopt(form);
    HWND panel = op::FindControl(form, {.id = winui::ControlId(L"Panel1")});
    return op::WaitUntil([&] { return op::IsShown(panel); }) ? form : nullptr;
  }
  // The setup engine's next message box (caption "Stagehand"): read, then button pressed.
  op::MessageBoxInfo AnswerStagehand(const std::wstring& button) {
    HWND box = op::WaitForMessageBox(0, L"Stagehand", kBound);
    EXPECT_TRUE(box) << "no message box of Stagehand";
    if (!box) return {};
    Adopt(box);
    op::MessageBoxInfo info = op::ReadMessageBox(box);
    EXPECT_TRUE(op::ClickMessageBoxButton(box, button)) << installe2e::Ansi(button);
    EXPECT_TRUE(op::WaitForWindowGone(box));
    return info;
  }
  // Keeps the setup engine's process, so that a failed test does not leave it running.
  void Adopt(HWND window) {
    DWORD id = 0;
    GetWindowThreadProcessId(window, &id);
    if (stagehand_.Valid() && stagehand_.Id() == id) return;
    if (HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id))
      stagehand_ = op::Process(h, id);
  }

  std::wstring ResultCode(int step) const {
    wchar_t value[64] = {};
    GetPrivateProfileStringW(L"COND", std::to_wstring(step).c_str(), L"<none>", value, 64, resultFile_.c_str());
    return value;
  }

  std::wstring name_, medium_, resultFile_;
  op::Process doorman_, stagehand_;
};

// Insurer edition: only [COMMAND1] runs; the setup engine comes up interactive ("00"); "中止"
// there records "09", which the launcher counts as success. A [COMMAND2] or [COMMAND3] entry
// that ran would bring up a second form and hold the report back.
TEST_F(DoormanStagehand, CancelledSetupReportsCompletion) {
  WriteSetupList(L"Copy=a.txt\r\n");
  WriteDoormanList(L"", L"[COMMAND2]\r\nEXEC=<S> 1 Drive 1\r\n[COMMAND1]\r\nEXEC=<S>\r\n[COMMAND3]\r\nEXEC=<S>\r\n");
  StartDoormanAndPress(L"BtnNew");
  HWND form = StagehandForm();
  ASSERT_TRUE(form) << "the setup engine did not come up interactive";
  ASSERT_TRUE(op::Click(op::FindControl(form, {.id = winui::ControlId(L"Button2")})));
  const auto report = DoormanReport();
  EXPECT_EQ(report.text, kDone);
  EXPECT_EQ(report.icon, op::BoxIcon::Information);
  EXPECT_EQ(ResultCode(1), L"09");
  EXPECT_EQ(ResultCode(2), L"<none>");
  EXPECT_FALSE(Exists(L"D:\\DMSH"));
}

// Prefectural edition: [COMMAND3] and [COMMAND1] run in file order as steps 1 and 2, each with
// its own result code. The first engine's list refuses at the version gate ("01"), the second is
// cancelled ("09"): both count as success.
TEST_F(DoormanStagehand, PrefecturalStepsInFileOrder) {
  PlaceEngine(L"SETUP3");
  WriteSetupList(L"Copy=a.txt\r\n", "A", L"SETUP3", L"LASTVER=0.50\r\n");
  WriteSetupList(L"Copy=a.txt\r\n");
  WriteDoormanList(L"", L"[COMMAND3]\r\nEXEC=SETUP3\\STAGEHAND.EXE\r\n[COMMAND1]\r\nEXEC=<S>\r\n");
  StartDoormanAndPress(L"BtnNew", true);
  HWND form = StagehandForm();
  ASSERT_TRUE(form);
  ASSERT_TRUE(op::Click(op::FindControl(form, {.id = winui::ControlId(L"Button1")})));
  EXPECT_EQ(AnswerStagehand(L"OK").text, L"前回のバージョンがインストールされていません。インストールを中止します。");
  ASSERT_TRUE(stagehand_.WaitForExit(kBound).has_value());
  form = StagehandForm();
  ASSERT_TRUE(form) << "the [COMMAND1] entry did not run";
  ASSERT_TRUE(op::Click(op::FindControl(form, {.id = winui::ControlId(L"Button2")})));
  EXPECT_EQ(DoormanReport().text, kDone);
  EXPECT_EQ(ResultCode(1), L"01");
  EXPECT_EQ(ResultCode(2), L"09");
  EXPECT_FALSE(Exists(L"D:\\DMSH"));
}

// A new install that completes writes the install drive through the `Ini` command, scrambled, into
// Varnel.ini of the data folder on D:. The maintenance install (MENTE=Y) then takes its drive from
// that entry: the setup engine runs automatically on D:, finds its install record there and asks
// the already-installed question, and installs the medium's changed file to D: again.
TEST_F(DoormanStagehand, MaintenanceInstallsOnTheDriveTheNewInstallRecorded) {
  WriteSetupList(L"Copy=a.txt\r\nIni=1,Drive,/P:$ID\\\r\n", "first");
  WriteDoormanList(L"MENTE=Y\r\n", L"[COMMAND1]\r\nEXEC=<S> 1 Drive 1\r\n[COMMAND2]\r\nEXEC=<S> 1 Drive 1\r\n");

  StartDoormanAndPress(L"BtnNew");
  HWND form = StagehandForm();
  ASSERT_TRUE(form);
  EXPECT_EQ(op::TextOf(op::FindControl(form, {.id = winui::ControlId(L"Edit1")})), L"D:\\DMSH\\");
  ASSERT_TRUE(op::Click(op::FindControl(form, {.id = winui::ControlId(L"Button1")})));
  EXPECT_EQ(AnswerStagehand(L"OK").text, std::wstring(kCaption) + L"のセットアップを終了しました。");
  const auto first = DoormanReport();
  EXPECT_EQ(first.text, kDone);
  EXPECT_EQ(first.icon, op::BoxIcon::Information);
  EXPECT_EQ(ResultCode(1), L"00");
  EXPECT_EQ(ReadBytes(L"D:\\DMSH\\a.txt"), "first");
  EXPECT_FALSE(Exists(L"C:\\VORNICK_SYS"));
  char stored[64] = {};
  GetPrivateProfileStringA("Button1", "Drive", "", stored, sizeof stored, "D:\\VORNICK_SYS\\Varnel.ini");
  EXPECT_EQ(std::string(stored), scrambler::ShiftBytes("/P:D:\\", true));
  EXPECT_NE(std::string(stored), "/P:D:\\");

  stagehand_ = {};
  WriteBytes(medium_ + L"SETUP\\a.txt", "second");
  StartDoormanAndPress(L"BtnMnt");
  // Only an automatic run on D:, where the record lies, asks this; an interactive one would wait.
  const auto question = AnswerStagehand(L"OK");
  EXPECT_EQ(question.text, L"1.00は" + Today() + L"にインストール済みです。インストールを実行しますか？");
  EXPECT_EQ(question.icon, op::BoxIcon::Question);
  const auto second = DoormanReport();
  EXPECT_EQ(second.text, kDone);
  EXPECT_EQ(ResultCode(1), L"00");
  EXPECT_EQ(ReadBytes(L"D:\\DMSH\\a.txt"), "second");
  EXPECT_FALSE(Exists(L"C:\\DMSH"));
}

// Without LOG= the setup engine gets two arguments, refuses them with "パラメータ数エラー" and ends
// without a result code; a setup step that ran and left no code is a failure.
TEST_F(DoormanStagehand, RefusedCommandLineIsAFailure) {
  WriteSetupList(L"Copy=a.txt\r\n");
  WriteDoormanList(L"", L"[COMMAND1]\r\nEXEC=<S>\r\n", false);
  StartDoormanAndPress(L"BtnNew");
  const auto refusal = AnswerStagehand(L"OK");
  EXPECT_EQ(refusal.text, L"パラメータ数エラー");
  EXPECT_EQ(refusal.icon, op::BoxIcon::Stop);
  const auto report = DoormanReport();
  EXPECT_EQ(report.text, kFailed);
  EXPECT_EQ(report.icon, op::BoxIcon::Stop);
  EXPECT_FALSE(Exists(L"D:\\DMSH"));
}

// A command that fails (a copy of a file missing on the medium) ends the setup run with "99".
TEST_F(DoormanStagehand, FailedSetupRunIsAFailure) {
  WriteSetupList(L"Copy=missing.txt\r\nCopy=a.txt\r\n");
  WriteDoormanList(L"", L"[COMMAND1]\r\nEXEC=<S>\r\n");
  StartDoormanAndPress(L"BtnNew");
  HWND form = StagehandForm();
  ASSERT_TRUE(form);
  ASSERT_TRUE(op::Click(op::FindControl(form, {.id = winui::ControlId(L"Button1")})));
  const auto error = AnswerStagehand(L"OK");
  EXPECT_FALSE(error.text.empty());
  EXPECT_EQ(error.icon, op::BoxIcon::Stop);
  EXPECT_EQ(AnswerStagehand(L"OK").text, std::wstring(kCaption) + L"のセットアップに失敗しました。");
  const auto report = DoormanReport();
  EXPECT_EQ(report.text, kFailed);
  EXPECT_EQ(report.icon, op::BoxIcon::Stop);
  EXPECT_EQ(ResultCode(1), L"99");
  EXPECT_FALSE(Exists(L"D:\\DMSH\\a.txt"));
}

}  // namespace
