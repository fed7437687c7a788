// The launcher's flows in-process with real processes: the installer removal and its exit code,
// command lines from a start folder with a blank (a decoy program where CreateProcess would look
// first must not run), and exceptions inside a flow.
#include <windows.h>

#include <gtest/gtest.h>

#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/text.h"
#include "launcher/command_line.h"
#include "launcher/flows.h"
#include "tests/support/test_files.h"
#include "tests/support/test_io.h"

namespace {

struct Shown {
  std::wstring text;
  launcher::BoxIcon icon;
};

class RecordingUi : public launcher::LauncherUi {
 public:
  void ShowMessage(const std::wstring& text, launcher::BoxIcon icon, const std::wstring&) override {
    shown.push_back({text, icon});
  }
  bool PrefecturalEdition() const override { return false; }
  void Log(const std::wstring& line) override { logged.push_back(line); }
  bool Logged(const std::wstring& line) const {
    for (const auto& l : logged)
      if (l == line) return true;
    return false;
  }
  std::vector<Shown> shown;
  std::vector<std::wstring> logged;
};

std::wstring BuildPath(const char* hostPath) {
  const std::string rel = std::string(hostPath).substr(std::string(VARNEL_BINARY_DIR).size());
  std::wstring out = L"T:";
  for (char c : rel) out += (c == '/') ? L'\\' : static_cast<wchar_t>(c);
  return out;
}

using testfiles::WriteBytes;

// "<program file>|<command line>" per started stand-in.
std::vector<std::wstring> ReadLog(const std::wstring& path) {
  std::vector<std::wstring> lines;
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  if (f == INVALID_HANDLE_VALUE) return lines;
  std::wstring all;
  wchar_t buffer[1024];
  DWORD got = 0;
  while (ReadFile(f, buffer, sizeof(buffer), &got, nullptr) && got > 0) all.append(buffer, got / sizeof(wchar_t));
  CloseHandle(f);
  std::wistringstream in(all);
  for (std::wstring line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

const wchar_t kDone[] = L"インストールが完了しました。";
const wchar_t kRemovalFailed[] = L"インストーラーの削除に失敗しました。";

// A start folder D:\lf<pid>x<n>[ My Setup]\ and, for the folder with a blank, a decoy D:\lf<pid>x<n>.exe
// where CreateProcess would look first for an unquoted path.
class LauncherFlows : public testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    stem_ = L"lf" + std::to_wstring(GetCurrentProcessId()) + L"x" + std::to_wstring(++counter);
    wchar_t previous[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, previous);
    previous_ = previous;
    log_ = L"D:\\" + stem_ + L".log";
  }
  void TearDown() override {
    SetCurrentDirectoryW(previous_.c_str());
    if (!folder_.empty()) testfiles::RemoveTree(folder_);
    DeleteFileW((L"D:\\" + stem_ + L".exe").c_str());
    for (const wchar_t* planted : {L"P", L"S"}) testfiles::RemoveTree(L"D:\\" + stem_ + planted);
    DeleteFileW(L"D:\\stub.ini");
    DeleteFileW(log_.c_str());
  }

  // The start folder; with a blank, also the decoy beside it.
  void MakeStartFolder(bool blank) {
    folder_ = L"D:\\" + stem_ + (blank ? L" My Setup" : L"");
    ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr));
    state.startFolder = folder_ + L"\\";
    state.listPath = state.startFolder + L"Doorman.lst";
    if (blank) PlaceStub(L"D:\\" + stem_ + L".exe", 0);
  }

  // The stand-in as path, exiting with code; it reads stub.ini in its own folder (for the decoy
  // D:\stub.ini, removed afterwards).
  void PlaceStub(const std::wstring& path, int code) {
    ASSERT_TRUE(CopyFileW(BuildPath(EXIT_STUB_EXE).c_str(), path.c_str(), FALSE));
    const std::wstring ini = path.substr(0, path.find_last_of(L'\\') + 1) + L"stub.ini";
    WritePrivateProfileStringW(L"stub", L"log", log_.c_str(), ini.c_str());
    WritePrivateProfileStringW(L"stub", L"exit", std::to_wstring(code).c_str(), ini.c_str());
  }

  std::wstring stem_, folder_, previous_, log_;
  launcher::LauncherState state;
  RecordingUi ui;
};

struct RemovalCase {
  const char* name;
  bool blank;          // the start folder holds a blank
  int removerExit;     // -1: no SWEEPER2.EXE in the start folder
  bool done;           // "インストールが完了しました。" rather than the failure message
  int exitCode;        // the launcher's exit code for it
};

class LauncherRemoval : public LauncherFlows, public testing::WithParamInterface<RemovalCase> {};

// The remover runs from the start folder with the folder and "*.*" as its pattern; exit code 0
// counts as removed, and so does its refusal of a read-only medium (3), where there is nothing it
// may delete; every other code is a failure. A missing remover shows the runner's message first.
// From a folder with a blank only our remover runs, never the decoy.
TEST_P(LauncherRemoval, FinalReport) {
  const RemovalCase& c = GetParam();
  MakeStartFolder(c.blank);
  if (c.removerExit >= 0) PlaceStub(state.startFolder + L"SWEEPER2.EXE", c.removerExit);
  state.removeInstaller = true;
  EXPECT_EQ(launcher::GiveFinalReport(state, ui), c.exitCode);

  const std::wstring f = state.startFolder;
  const std::wstring commandLine =
      c.blank ? L"\"" + f + L"SWEEPER2.EXE\" \"" + f + L"*.*\" n" : f + L"SWEEPER2.EXE " + f + L"*.* n";
  std::vector<std::wstring> expected;
  if (c.removerExit < 0) expected.push_back(L"プログラム" + commandLine + L"を実行できません。");
  expected.push_back(c.done ? kDone : kRemovalFailed);
  ASSERT_EQ(ui.shown.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(ui.shown[i].text, expected[i]);
    const bool last = i + 1 == expected.size();
    EXPECT_EQ(ui.shown[i].icon,
              last && c.done ? launcher::BoxIcon::Information : launcher::BoxIcon::Error);
  }
  const auto calls = ReadLog(log_);
  if (c.removerExit < 0) {
    EXPECT_TRUE(calls.empty()) << text::ToAnsi(calls.empty() ? L"" : calls[0]);
  } else {
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], f + L"SWEEPER2.EXE|" + commandLine);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LauncherRemoval,
                         testing::Values(RemovalCase{"Accepted", false, 0, true, 0},
                                         RemovalCase{"ReadOnlyMedium", false, 3, true, 0},
                                         RemovalCase{"RefusedFolder", false, 2, false, 7},
                                         RemovalCase{"LeftOver", false, 5, false, 7},
                                         RemovalCase{"Missing", false, -1, false, 7},
                                         RemovalCase{"BlankAccepted", true, 0, true, 0},
                                         RemovalCase{"BlankReadOnly", true, 3, true, 0},
                                         RemovalCase{"BlankRefused", true, 2, false, 7},
                                         RemovalCase{"BlankMissing", true, -1, false, 7}),
                         [](const auto& info) { return std::string(info.param.name); });

// A listed program whose path holds a blank is written in double quotes and started whole; the
// decoy where the unquoted path would lead does not run.
TEST_F(LauncherFlows, QuotedProgramEntry) {
  MakeStartFolder(true);
  CreateDirectoryW((state.startFolder + L"My Tools").c_str(), nullptr);
  PlaceStub(state.startFolder + L"My Tools\\TOOL.EXE", 0);
  WriteBytes(state.listPath, text::ToAnsi(L"[INIT]\r\n[COMMAND1]\r\nEXEC=\"My Tools\\TOOL.EXE\" /q\r\n"));
  EXPECT_TRUE(launcher::RunInstallFlow(state, launchlist::FlowVariant::NewInstall, ui));
  EXPECT_TRUE(ui.shown.empty());
  const auto calls = ReadLog(log_);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], state.startFolder + L"My Tools\\TOOL.EXE|\"" + state.startFolder + L"My Tools\\TOOL.EXE\" /q");
}

// The list's programs lie below the start folder, not below the root of its drive, where anyone
// may create folders: a program planted at D:\<name>\ for an entry <name>\... never runs. A
// program the medium lacks cannot be started (exit code 5); the medium's own copy runs.
TEST_F(LauncherFlows, PlantedProgramAtTheDriveRootIsNotRun) {
  MakeStartFolder(false);
  const std::wstring planted = L"D:\\" + stem_ + L"P\\";
  const std::wstring plantedSetup = L"D:\\" + stem_ + L"S\\";
  testfiles::RemoveTree(planted.substr(0, planted.size() - 1));
  testfiles::RemoveTree(plantedSetup.substr(0, plantedSetup.size() - 1));
  ASSERT_TRUE(CreateDirectoryW(planted.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(plantedSetup.c_str(), nullptr));
  PlaceStub(planted + L"TOOL.EXE", 0);
  PlaceStub(plantedSetup + L"STAGEHAND.EXE", 0);
  WriteBytes(state.listPath, text::ToAnsi(L"[INIT]\r\n[COMMAND1]\r\nEXEC=" + stem_ + L"P\\TOOL.EXE /q\r\nEXEC=" + stem_ +
                                          L"S\\STAGEHAND.EXE\r\n"));
  EXPECT_EQ(launcher::RunFlowAndReport(state, launchlist::FlowVariant::NewInstall, ui), launcher::kExitStepFailed);
  const std::wstring tool = state.startFolder + stem_ + L"P\\TOOL.EXE";
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text, L"プログラム" + tool + L" /qを実行できません。");
  EXPECT_TRUE(ReadLog(log_).empty());

  ASSERT_TRUE(CreateDirectoryW((state.startFolder + stem_ + L"P").c_str(), nullptr));
  PlaceStub(tool, 0);
  state.steps.clear();
  state.stepNumber = 0;
  ui.shown.clear();
  EXPECT_EQ(launcher::RunFlowAndReport(state, launchlist::FlowVariant::NewInstall, ui), launcher::kExitDone);
  const auto calls = ReadLog(log_);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], tool + L"|" + tool + L" /q");
}

// /drive: gives a new install's setup entries their drive in place of "00". A setup engine that
// ends without a result code fails the install: exit code 5, and the log names the step.
TEST_F(LauncherFlows, NewInstallDriveAndAFailedStep) {
  MakeStartFolder(false);
  CreateDirectoryW((state.startFolder + L"SETUP").c_str(), nullptr);
  PlaceStub(state.startFolder + L"SETUP\\STAGEHAND.EXE", 0);
  state.resultFilePath = L"D:\\" + stem_ + L".ini";
  state.newInstallDrive = L"E:\\";
  WriteBytes(state.listPath, "[INIT]\r\n[COMMAND1]\r\nEXEC=SETUP\\STAGEHAND.EXE 1 K 1\r\n");
  EXPECT_EQ(launcher::RunFlowAndReport(state, launchlist::FlowVariant::NewInstall, ui), launcher::kExitStepFailed);
  const std::wstring engine = state.startFolder + L"SETUP\\STAGEHAND.EXE";
  const std::wstring line = engine + L" E:\\ \"" + state.resultFilePath + L"\" 1";
  const auto calls = ReadLog(log_);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], engine + L"|" + line);
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text, L"インストールに失敗しました。再度インストールを実行して下さい。");
  EXPECT_TRUE(ui.Logged(L"ステップ 1 を開始します：" + line));
  EXPECT_TRUE(ui.Logged(L"ステップ 1 の結果コード：なし"));
  EXPECT_TRUE(ui.Logged(L"ステップ 1 が失敗しました：" + line));
  DeleteFileW(state.resultFilePath.c_str());
}

// A line over the bound of list lines ends the flow with the I/O error message: the entry before
// it has run, nothing after it does, and no final report follows (the flow reports false).
TEST_F(LauncherFlows, OverLongLineEndsTheFlow) {
  MakeStartFolder(false);
  CreateDirectoryW((state.startFolder + L"TOOLS").c_str(), nullptr);
  PlaceStub(state.startFolder + L"TOOLS\\TOOL.EXE", 0);
  const std::string tool = "TOOLS\\TOOL.EXE";
  WriteBytes(state.listPath, "[INIT]\r\n[COMMAND1]\r\nEXEC=" + tool + " first\r\n;" + std::string(300 * 1024, 'x') +
                                 "\r\nEXEC=" + tool + " second\r\n");
  EXPECT_EQ(launcher::RunFlowAndReport(state, launchlist::FlowVariant::NewInstall, ui), launcher::kExitStartup);
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text, L"入力値が無効です。");
  EXPECT_EQ(ui.shown[0].icon, launcher::BoxIcon::Error);
  const auto calls = ReadLog(log_);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], state.startFolder + L"TOOLS\\TOOL.EXE|" + state.startFolder + L"TOOLS\\TOOL.EXE first");
}

// An exception inside a flow (here from the form's edition choice) ends it as a failure with a
// Japanese message instead of leaving the launcher through the window procedure.
TEST_F(LauncherFlows, ExceptionEndsTheFlowWithAMessage) {
  struct ThrowingUi : RecordingUi {
    bool outOfMemory = true;
    bool PrefecturalEdition() const override {
      if (outOfMemory) throw std::bad_alloc();
      throw std::runtime_error("broken");
    }
  };
  MakeStartFolder(false);
  WriteBytes(state.listPath, "[INIT]\r\n[COMMAND1]\r\nEXEC=X\\Y.EXE\r\n");
  struct Case {
    bool outOfMemory;
    const wchar_t* text;
  } cases[] = {
      {true, L"メモリが不足しているため、処理を中止しました。"},
      {false, L"予期しないエラーのため、処理を中止しました。"},
  };
  for (const auto& c : cases) {
    ThrowingUi throwing;
    throwing.outOfMemory = c.outOfMemory;
    EXPECT_EQ(launcher::RunFlowAndReport(state, launchlist::FlowVariant::NewInstall, throwing),
              launcher::kExitInternal);
    ASSERT_EQ(throwing.shown.size(), 1u);
    EXPECT_EQ(throwing.shown[0].text, c.text);
    EXPECT_EQ(throwing.shown[0].icon, launcher::BoxIcon::Error);
  }
}

}  // namespace
