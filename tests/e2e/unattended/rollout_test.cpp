// What a deployment system does beyond one run on a clean PC, tried under "cmd /c" as it starts
// the launcher: two runs at once, a run beside an open form, a setup engine started by itself, a
// version gate that refuses, a result file that does not match the engine's exit code.
#include "tests/e2e/unattended/unattended_fixture.h"

namespace {

using namespace std::chrono_literals;
using namespace unattendede2e;
using installe2e::Exists;
using installe2e::ReadBytes;
using installe2e::RemoveTree;
using installe2e::WriteBytes;

bool HasLine(const std::vector<std::wstring>& lines, const std::wstring& part) {
  for (const auto& line : lines)
    if (line.find(part) != std::wstring::npos) return true;
  return false;
}

class Rollout : public Unattended {
 protected:
  // Stagehand.lst with extra [SETUP] lines, copying a.txt to D:\DMSH\.
  void WriteEngineList(const std::wstring& extra) {
    WriteBytes(medium_ + L"SETUP\\Stagehand.lst",
               installe2e::Ansi(L"[SETUP]\r\nTITLE=無人試験\r\nVER=1.00\r\nVERSEC=ua\r\nHOLDER=DMSH\\\r\nDRIVE=D:\r\n" +
                                extra + L"[COMMANDS]\r\nCopy=a.txt\r\n"));
  }
};

// One install at a time. A run whose first step still runs holds the machine-wide lock: a second
// /quiet run ends 1618 at once, runs nothing and names the holder in the log; the setup engine
// started by itself (unattended, with the launcher's three arguments) ends 1618 too and writes no
// result. The first run then ends 0 and installs once; its engine ran under its lock.
TEST_F(Rollout, TwoRunsAtOnce) {
  const std::wstring hold = L"D:\\" + name_ + L".hold";
  WriteBytes(hold, "");
  PlaceRecorder(L"RUN\\FIRST.EXE", L"none", hold);
  PlaceEngine("once");
  WriteList(L"", L"[COMMAND1]\r\nEXEC=RUN\\FIRST.EXE\r\nEXEC=SETUP\\STAGEHAND.EXE\r\n");
  const std::wstring first = WriteBatch(L"/quiet /new /drive:D: " + Log(), L"B");
  op::Process firstRun = op::Start(L"cmd /c " + first, L"C:\\");
  ASSERT_TRUE(firstRun.Valid());
  ASSERT_TRUE(op::WaitUntil([&] { return Calls().size() == 1; }, 60s));

  const BatchRun second = RunBatch(L"/quiet /new /drive:D: " + Log());
  EXPECT_EQ(second.errorLevel, 1618);
  EXPECT_TRUE(second.windows.empty());
  EXPECT_TRUE(HasLine(DeployLog(), L"別のインストールが実行中のため、何も実行しません（実行中：Doorman.exe（プロセス ID "))
      << LogForMessage();

  // The engine by itself, as the guide's example starts it.
  const std::wstring result = L"D:\\" + name_ + L".res";
  DeleteFileW(result.c_str());
  WriteBytes(L"D:\\" + name_ + L"E.cmd",
             installe2e::Ansi(L"@echo off\r\nset VARNEL_UNATTENDED=1\r\nset VARNEL_DEPLOY_LOG=" + log_ + L"\r\n\"" +
                              medium_ + L"SETUP\\STAGEHAND.EXE\" D:\\ \"" + result + L"\" 1\r\necho %ERRORLEVEL% > D:\\" +
                              name_ + L"E.code\r\n"));
  op::Process engine = op::Start(L"cmd /c D:\\" + name_ + L"E.cmd", L"C:\\");
  ASSERT_TRUE(engine.Valid());
  EXPECT_TRUE(engine.WaitForExit(60s));
  EXPECT_EQ(std::atoi(ReadBytes(L"D:\\" + name_ + L"E.code").c_str()), 1618);
  EXPECT_FALSE(Exists(result));
  EXPECT_FALSE(Exists(L"D:\\DMSH\\a.txt"));
  bool engineSaid = false;
  for (const auto& line : DeployLog())
    engineSaid = engineSaid || (line.find(L"[Stagehand") != std::wstring::npos &&
                                line.find(L"別のインストールが実行中") != std::wstring::npos);
  EXPECT_TRUE(engineSaid) << LogForMessage();

  DeleteFileW(hold.c_str());
  EXPECT_TRUE(firstRun.WaitForExit(120s));
  EXPECT_EQ(RecordedCode(L"B"), 0) << LogForMessage();
  EXPECT_EQ(ReadBytes(L"D:\\DMSH\\a.txt"), "once");
  EXPECT_EQ(Calls().size(), 1u);
  DeleteFileW((L"D:\\" + name_ + L"E.cmd").c_str());
  DeleteFileW((L"D:\\" + name_ + L"E.code").c_str());
}

// An operator's open form holds the lock as well: a /quiet run meanwhile ends 1618 and runs
// nothing. The form started meanwhile shows that another installation runs and ends (1618).
TEST_F(Rollout, QuietRunBesideAnOpenForm) {
  PlaceRecorder(L"SETUP\\STAGEHAND.EXE", L"00");
  WriteList(L"", L"[COMMAND1]\r\nEXEC=SETUP\\STAGEHAND.EXE\r\n");
  // The form from another copy of the medium, so its window is not one of this medium's.
  const std::wstring other = L"D:\\" + name_ + L"_form\\";
  RemoveTree(other.substr(0, other.size() - 1));
  ASSERT_TRUE(CreateDirectoryW(other.c_str(), nullptr));
  ASSERT_TRUE(CopyFileW((medium_ + L"Doorman.exe").c_str(), (other + L"Doorman.exe").c_str(), FALSE));
  ASSERT_TRUE(CopyFileW((medium_ + L"Doorman.lst").c_str(), (other + L"Doorman.lst").c_str(), FALSE));
  op::Process form = op::Start(L"\"" + other + L"Doorman.exe\"", other);
  ASSERT_TRUE(form.Valid());
  ASSERT_TRUE(op::WaitForWindow({form.Id(), L"Doorman", L""}));

  const BatchRun run = RunBatch(L"/quiet /new " + Log());
  EXPECT_EQ(run.errorLevel, 1618);
  EXPECT_TRUE(run.windows.empty());
  EXPECT_TRUE(Calls().empty());
  EXPECT_TRUE(HasLine(DeployLog(), L"（実行中：Doorman.exe（プロセス ID " + std::to_wstring(form.Id()) + L"））"))
      << LogForMessage();
  EXPECT_TRUE(DeployLog().back().ends_with(L"終了：別のインストールが実行中のため、何も実行しませんでした。"));

  op::Process second = op::Start(L"\"" + other + L"Doorman.exe\"", other);
  ASSERT_TRUE(second.Valid());
  HWND box = op::WaitForMessageBox(second.Id());
  ASSERT_TRUE(box);
  EXPECT_EQ(op::ReadMessageBox(box).text, L"別のインストールが実行中です。終了してから実行して下さい。");
  op::ClickMessageBoxButton(box, L"OK");
  EXPECT_EQ(second.WaitForExit(20s), 1618u);
  form.Terminate();
  form.WaitForExit();
  RemoveTree(other.substr(0, other.size() - 1));
}

// The version gate refuses (LASTVER= names a version that is not installed): the result file and
// the engine's box keep "01", but the unattended run ends 8, installs nothing, logs no completed
// install, and its last line says why.
TEST_F(Rollout, VersionGateRefusalIsNoSuccess) {
  PlaceEngine("new");
  WriteEngineList(L"LASTVER=0.90\r\n");
  WriteList(L"", L"[COMMAND1]\r\nEXEC=SETUP\\STAGEHAND.EXE\r\n");
  const BatchRun run = RunBatch(L"/quiet /new /drive:D: " + Log());
  EXPECT_EQ(run.errorLevel, 8) << LogForMessage();
  EXPECT_TRUE(run.windows.empty());
  EXPECT_FALSE(Exists(L"D:\\DMSH\\a.txt"));
  EXPECT_TRUE(Logged(L"ステップ 1 の結果コード：01")) << LogForMessage();
  EXPECT_TRUE(HasLine(DeployLog(), L"前回のバージョンがインストールされていません。インストールを中止します。"));
  EXPECT_FALSE(HasLine(DeployLog(), L"インストールが完了しました。")) << LogForMessage();
  EXPECT_TRUE(DeployLog().back().ends_with(L"終了：前回のバージョンがインストールされていないため、インストールを中止しました。"))
      << LogForMessage();
}

// The engine's exit code outweighs a result file that says otherwise: an engine that ends 99
// while "00" stands in the result file is a failed step (5), and the log says why.
TEST_F(Rollout, ExitCodeOutweighsTheResultFile) {
  PlaceRecorder(L"SETUP\\STAGEHAND.EXE", L"00");
  WritePrivateProfileStringW(L"rec", L"exit", L"99", (medium_ + L"SETUP\\recorder.ini").c_str());
  WriteList(L"", L"[COMMAND1]\r\nEXEC=SETUP\\STAGEHAND.EXE\r\n");
  const BatchRun run = RunBatch(L"/quiet /new " + Log());
  EXPECT_EQ(run.errorLevel, 5) << LogForMessage();
  EXPECT_TRUE(Logged(L"ステップ 1：結果ファイルの結果コード 00 と終了コード 99 が一致しないため、終了コードに従います。"))
      << LogForMessage();
  EXPECT_TRUE(Logged(L"ステップ 1 の結果コード：99"));
}

// DEL=Y with the medium as a local copy (what deployment caches hold): an unattended run does not
// start the remover unless /removemedium asks for it, logs that it did not, and ends with the
// install's code. With /removemedium a remover that fails after a completed install gives 7.
TEST_F(Rollout, MediumRemovedOnlyWhenAsked) {
  PlaceRecorder(L"SETUP\\STAGEHAND.EXE", L"00");
  ASSERT_TRUE(CopyFileW((op::TestProgramFolder() + L"doorman_recorder.exe").c_str(), (medium_ + L"SWEEPER2.EXE").c_str(),
                        FALSE));
  WritePrivateProfileStringW(L"rec", L"log", calls_.c_str(), (medium_ + L"recorder.ini").c_str());
  WritePrivateProfileStringW(L"rec", L"exit", L"1", (medium_ + L"recorder.ini").c_str());
  WriteList(L"DEL=Y\r\n", L"[COMMAND1]\r\nEXEC=SETUP\\STAGEHAND.EXE\r\n");
  BatchRun run = RunBatch(L"/quiet /new " + Log());
  EXPECT_EQ(run.errorLevel, 0) << LogForMessage();
  ASSERT_EQ(Calls().size(), 1u);  // the setup engine only
  EXPECT_TRUE(Logged(L"DEL=Y ですが /removemedium の指定がないため、インストーラーは削除しません。")) << LogForMessage();

  run = RunBatch(L"/quiet /new /removemedium " + Log());
  EXPECT_EQ(run.errorLevel, 7) << LogForMessage();
  ASSERT_EQ(Calls().size(), 3u);
  EXPECT_EQ(Calls()[2].find(L"SWEEPER2.EXE|"), 0u);
  EXPECT_TRUE(DeployLog().back().ends_with(L"終了：インストールしました。"));
}

}  // namespace
