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
  std::vector<Shown> shown;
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
};

class LauncherRemoval : public LauncherFlows, public testing::WithParamInterface<RemovalCase> {};

// The remover runs from the start folder with the folder and "*.*" as its pattern; only exit code
// 0 counts as removed. A missing remover shows the runner's message first. From a folder with a
// blank only our remover runs, never the decoy.
TEST_P(LauncherRemoval, FinalReport) {
  const RemovalCase& c = GetParam();
  MakeStartFolder(c.blank);
  if (c.removerExit >= 0) PlaceStub(state.startFolder + L"SWEEPER2.EXE", c.removerExit);
  state.removeInstaller = true;
  launcher::GiveFinalReport(state, ui);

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
                         testing::Values(RemovalCase{"Accepted", false, 0, true},
                                         RemovalCase{"Refused", false, 3, false},
                                         RemovalCase{"Missing", false, -1, false},
                                         RemovalCase{"BlankAccepted", true, 0, true},
                                         RemovalCase{"BlankRefused", true, 2, false},
                                         RemovalCase{"BlankMissing", true, -1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A listed program whose path holds a blank is written in double quotes and started whole; the
// decoy where the unquoted path would lead does not run.
TEST_F(LauncherFlows, QuotedProgramEntry) {
  MakeStartFolder(true);
  CreateDirectoryW((state.startFolder + L"My Tools").c_str(), nullptr);
  PlaceStub(state.startFolder + L"My Tools\\TOOL.EXE", 0);
  const std::wstring relative = state.startFolder.substr(3);  // from the medium drive's root
  WriteBytes(state.listPath, text::ToAnsi(L"[INIT]\r\n[COMMAND1]\r\nEXEC=\"" + relative + L"My Tools\\TOOL.EXE\" /q\r\n"));
  EXPECT_TRUE(launcher::RunInstallFlow(state, launchlist::FlowVariant::NewInstall, ui));
  EXPECT_TRUE(ui.shown.empty());
  const auto calls = ReadLog(log_);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], state.startFolder + L"My Tools\\TOOL.EXE|\"" + state.startFolder + L"My Tools\\TOOL.EXE\" /q");
}

// A line over the bound of list lines ends the flow with the I/O error message: the entry before
// it has run, nothing after it does, and no final report follows (the flow reports false).
TEST_F(LauncherFlows, OverLongLineEndsTheFlow) {
  MakeStartFolder(false);
  CreateDirectoryW((state.startFolder + L"TOOLS").c_str(), nullptr);
  PlaceStub(state.startFolder + L"TOOLS\\TOOL.EXE", 0);
  const std::string tool = text::ToAnsi(state.startFolder.substr(3)) + "TOOLS\\TOOL.EXE";
  WriteBytes(state.listPath, "[INIT]\r\n[COMMAND1]\r\nEXEC=" + tool + " first\r\n;" + std::string(300 * 1024, 'x') +
                                 "\r\nEXEC=" + tool + " second\r\n");
  EXPECT_FALSE(launcher::RunInstallFlow(state, launchlist::FlowVariant::NewInstall, ui));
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
    EXPECT_FALSE(launcher::RunInstallFlow(state, launchlist::FlowVariant::NewInstall, throwing));
    ASSERT_EQ(throwing.shown.size(), 1u);
    EXPECT_EQ(throwing.shown[0].text, c.text);
    EXPECT_EQ(throwing.shown[0].icon, launcher::BoxIcon::Error);
  }
}

}  // namespace
