// Doorman.exe as a deployment system starts it: a batch file run by "cmd /c" from C:\ starts the
// launcher on a sandbox medium D:\<name>\ with the switches and records %ERRORLEVEL%. While the
// batch runs, no program of the medium may show a window. The programs the launcher starts are
// the recording stand-in (tests/e2e/doorman/recorder.cpp) or the real Stagehand.exe.
#include "tests/e2e/unattended/unattended_fixture.h"

namespace {

using namespace std::chrono_literals;
using namespace unattendede2e;
using installe2e::Exists;
using installe2e::ReadBytes;
using installe2e::RemoveTree;
using installe2e::WriteBytes;

// A running program named by PG=: exit code 1618 (the deployment system tries again later),
// nothing started, the program named in the log.
TEST_F(Unattended, GuardedProgramRunsNothing) {
  const std::wstring hold = L"D:\\" + name_ + L".hold";
  WriteBytes(hold, "");
  PlaceRecorder(L"RUN\\GUARDED.EXE", L"none", hold);
  PlaceRecorder(L"SETUP\\STAGEHAND.EXE", L"00");
  op::Process guarded = op::Start(L"\"" + medium_ + L"RUN\\GUARDED.EXE\"", medium_);
  ASSERT_TRUE(guarded.Valid());
  ASSERT_TRUE(op::WaitUntil([&] { return Calls().size() == 1; }));
  WriteList(L"PG=guarded.exe\r\n", L"[COMMAND1]\r\nEXEC=SETUP\\STAGEHAND.EXE\r\n");
  const BatchRun run = RunBatch(L"/quiet /new " + Log());
  DeleteFileW(hold.c_str());
  guarded.WaitForExit();
  EXPECT_EQ(run.errorLevel, 1618);
  EXPECT_TRUE(run.windows.empty()) << installe2e::Ansi(*run.windows.begin());
  EXPECT_EQ(Calls().size(), 1u);  // the guarded program only
  EXPECT_TRUE(Logged(L"メッセージ（エラー、Doorman）：guarded.exe が実行中です。")) << LogForMessage();
  EXPECT_TRUE(Logged(L"応答：OK（既定のボタン）"));
  EXPECT_TRUE(Logged(L"終了コード：1618"));
}

// A wrong or incomplete set of switches: exit code 2, nothing run, the reason in the log; a
// missing launcher list: exit code 3.
TEST_F(Unattended, WrongSwitchesAndMissingList) {
  PlaceRecorder(L"SETUP\\STAGEHAND.EXE", L"00");
  WriteList(L"", L"[COMMAND1]\r\nEXEC=SETUP\\STAGEHAND.EXE\r\n");
  for (const wchar_t* switches : {L"/quiet", L"/quiet /new /maintenance", L"/quiet /new /drive:D",
                                  L"/quiet /new /silent", L"/quiet /maintenance /edition:prefecture",
                                  L"/quiet /maintenance /backup:no"}) {
    DeleteFileW(log_.c_str());
    const BatchRun run = RunBatch(std::wstring(switches) + L" " + Log());
    EXPECT_EQ(run.errorLevel, 2) << installe2e::Ansi(switches);
    EXPECT_TRUE(run.windows.empty()) << installe2e::Ansi(switches);
    bool said = false;
    for (const auto& line : DeployLog()) said = said || line.find(L"コマンドラインが正しくありません。") != std::wstring::npos;
    EXPECT_TRUE(said) << installe2e::Ansi(switches) << "\n" << LogForMessage();
  }
  EXPECT_TRUE(Calls().empty());

  DeleteFileW((medium_ + L"Doorman.lst").c_str());
  const BatchRun run = RunBatch(L"/quiet /new " + Log());
  EXPECT_EQ(run.errorLevel, 3);
  EXPECT_TRUE(run.windows.empty());
  EXPECT_TRUE(Logged(L"メッセージ（エラー、Doorman）：Doorman.lst ファイルが見つかりません。")) << LogForMessage();
  EXPECT_TRUE(Calls().empty());
}

// A flow the medium does not offer (START=2 allows only the maintenance install) is a wrong
// command line (2); a maintenance install without the product settings file ends the start-up's
// way (3). Neither runs anything.
TEST_F(Unattended, FlowsTheMediumCannotRun) {
  PlaceRecorder(L"SETUP\\STAGEHAND.EXE", L"00");
  WriteList(L"START=2\r\nMENTE=Y\r\n", L"[COMMAND1]\r\nEXEC=SETUP\\STAGEHAND.EXE\r\n[COMMAND2]\r\nEXEC=SETUP\\STAGEHAND.EXE 1 Drive 1\r\n");
  BatchRun run = RunBatch(L"/quiet /new " + Log());
  EXPECT_EQ(run.errorLevel, 2);
  EXPECT_TRUE(run.windows.empty());
  bool said = false;
  for (const auto& line : DeployLog()) said = said || line.find(L"この媒体では新規インストールを選べません。") != std::wstring::npos;
  EXPECT_TRUE(said) << LogForMessage();
  run = RunBatch(L"/quiet /maintenance " + Log());
  EXPECT_EQ(run.errorLevel, 3);
  EXPECT_TRUE(run.windows.empty());
  EXPECT_TRUE(Logged(L"メッセージ（警告、Doorman）：Varnel.ini ファイルが見つかりません。")) << LogForMessage();
  EXPECT_TRUE(Calls().empty());
}

// A failing step gives exit code 5 and the log names it: a setup engine whose result code is
// "99", and a listed program that does not exist.
TEST_F(Unattended, FailingStepsAreNamed) {
  PlaceRecorder(L"SETUP\\STAGEHAND.EXE", L"99");
  WriteList(L"", L"[COMMAND1]\r\nEXEC=SETUP\\STAGEHAND.EXE\r\n");
  BatchRun run = RunBatch(L"/quiet /new " + Log());
  EXPECT_EQ(run.errorLevel, 5);
  EXPECT_TRUE(run.windows.empty());
  ASSERT_EQ(Calls().size(), 1u);
  const std::wstring commandLine = Calls()[0].substr(Calls()[0].find(L'|') + 1);
  EXPECT_TRUE(Logged(L"ステップ 1 の結果コード：99")) << LogForMessage();
  EXPECT_TRUE(Logged(L"ステップ 1 が失敗しました：" + commandLine.substr(0, commandLine.rfind(L'|')))) << LogForMessage();
  EXPECT_TRUE(Logged(L"メッセージ（エラー、Doorman）：インストールに失敗しました。再度インストールを実行して下さい。"));

  WriteList(L"", L"[COMMAND1]\r\nEXEC=TOOLS\\MISSING.EXE /q\r\n");
  run = RunBatch(L"/quiet /new " + Log());
  EXPECT_EQ(run.errorLevel, 5);
  EXPECT_TRUE(run.windows.empty());
  bool named = false;
  for (const auto& line : DeployLog())
    named = named || (line.find(L"開始できません") != std::wstring::npos &&
                      line.find(medium_ + L"TOOLS\\MISSING.EXE /q") != std::wstring::npos);
  EXPECT_TRUE(named) << LogForMessage();
  EXPECT_TRUE(Logged(L"終了コード：5"));
}

// A completed run with stand-ins, started from C:\: the medium is the launcher's own folder; the
// prefectural edition runs [COMMAND1] and [COMMAND3]; /drive: reaches the setup entries; the
// programs inherit the unattended signal, the log path and the backup choice; the result file
// lies in a folder of its own that is gone afterwards; the log tells the whole run.
TEST_F(Unattended, CompletedRunWithStandIns) {
  PlaceRecorder(L"SETUP\\STAGEHAND.EXE", L"00");
  PlaceRecorder(L"SETUP3\\STAGEHAND.EXE", L"01");
  WriteList(L"", L"[COMMAND1]\r\nEXEC=SETUP\\STAGEHAND.EXE\r\n[COMMAND2]\r\nEXEC=SETUP\\STAGEHAND.EXE\r\n"
                 L"[COMMAND3]\r\nEXEC=SETUP3\\STAGEHAND.EXE\r\n");
  const BatchRun run = RunBatch(L"-QUIET /New /edition:prefecture /drive:e: /backup:no " + Log());
  EXPECT_EQ(run.errorLevel, 0);
  EXPECT_TRUE(run.windows.empty()) << installe2e::Ansi(*run.windows.begin());
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 2u);
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const std::wstring program = medium_ + (i == 0 ? L"SETUP" : L"SETUP3") + L"\\STAGEHAND.EXE E:\\ \"";
    EXPECT_EQ(calls[i].find(L"STAGEHAND.EXE|" + program), 0u) << installe2e::Ansi(calls[i]);
    // "<temp>Doorman-<id>\<name>.ini"
    EXPECT_NE(calls[i].find(L"\\Doorman-"), std::wstring::npos) << installe2e::Ansi(calls[i]);
    const std::size_t open = calls[i].find(L'"'), close = calls[i].find(L'"', open + 1);
    EXPECT_FALSE(Exists(calls[i].substr(open + 1, close - open - 1)));
  }
  EXPECT_EQ(Lines(FromUtf8(ReadBytes(env_))), (std::vector<std::wstring>(2, L"1|" + log_ + L"|no")));
  for (const std::wstring& line :
       {std::wstring(L"開始（画面なし）"), L"媒体：" + medium_, std::wstring(L"ステップ 1 の結果コード：00"),
        std::wstring(L"ステップ 2 の結果コード：01"),
        std::wstring(L"メッセージ（情報、Doorman）：インストールが完了しました。"), std::wstring(L"終了コード：0"),
        std::wstring(L"終了：インストールしました。")})
    EXPECT_TRUE(Logged(line)) << installe2e::Ansi(line) << "\n" << LogForMessage();
  bool pcNamed = false;
  for (const auto& line : DeployLog()) pcNamed = pcNamed || line.find(L"コンピューター名：") != std::wstring::npos;
  EXPECT_TRUE(pcNamed);
  // Appends: a second run keeps the first one's lines.
  const std::size_t first = DeployLog().size();
  EXPECT_EQ(RunBatch(L"/quiet /? " + Log()).errorLevel, 0);
  EXPECT_GT(DeployLog().size(), first);
  EXPECT_TRUE(Logged(L"終了コード：0"));
  bool usage = false;
  for (const auto& line : DeployLog()) usage = usage || line.find(L"使い方:") != std::wstring::npos;
  EXPECT_TRUE(usage);
}

// DEL=Y with the medium on a network drive: a roll-out's share serves every other PC (and this
// one's next try), so the unattended run leaves it alone and says so; the install completed.
TEST_F(Unattended, MediumOnAShareIsNotRemoved) {
  const std::wstring share = L"N:\\" + name_ + L"\\";
  RemoveTree(share.substr(0, share.size() - 1));
  ASSERT_TRUE(CreateDirectoryW(share.c_str(), nullptr));
  ASSERT_TRUE(CopyFileW((op::TestProgramFolder() + L"Doorman.exe").c_str(), (share + L"Doorman.exe").c_str(), FALSE));
  // The remover's stand-in records its start.
  ASSERT_TRUE(CopyFileW((op::TestProgramFolder() + L"doorman_recorder.exe").c_str(), (share + L"SWEEPER2.EXE").c_str(),
                        FALSE));
  WritePrivateProfileStringW(L"rec", L"log", calls_.c_str(), (share + L"recorder.ini").c_str());
  WriteBytes(share + L"Doorman.lst", installe2e::Ansi(L"[INIT]\r\nLOG=" + name_ + L".ini\r\nDEL=Y\r\n[COMMAND1]\r\n"));
  medium_ = share;
  const BatchRun run = RunBatch(L"/quiet /new " + Log());
  EXPECT_EQ(run.errorLevel, 0) << LogForMessage();
  EXPECT_TRUE(run.windows.empty());
  EXPECT_TRUE(Calls().empty());
  EXPECT_TRUE(Logged(L"媒体がネットワーク上にあるため、インストーラーは削除しません。")) << LogForMessage();
  EXPECT_TRUE(Logged(L"メッセージ（情報、Doorman）：インストールが完了しました。"));
  RemoveTree(share.substr(0, share.size() - 1));
}

// Started without /quiet on a window station that nobody sees (a service's, as deployment systems
// start programs as the system account): no form or box waits for a button that nobody can
// press; exit code 2 at once, the reason in the log, nothing run. /quiet runs there as anywhere.
TEST_F(Unattended, HiddenWindowStationWithoutQuiet) {
  PlaceRecorder(L"SETUP\\STAGEHAND.EXE", L"00");
  WriteList(L"", L"[COMMAND1]\r\nEXEC=SETUP\\STAGEHAND.EXE\r\n");
  HWINSTA station = CreateWindowStationW(L"VarnelUnseen", 0, WINSTA_ALL_ACCESS, nullptr);
  ASSERT_TRUE(station);
  HWINSTA own = GetProcessWindowStation();
  ASSERT_TRUE(SetProcessWindowStation(station));
  HDESK desktop = CreateDesktopW(L"Default", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  SetProcessWindowStation(own);
  ASSERT_TRUE(desktop);
  const auto runThere = [&](const std::wstring& switches) -> std::optional<DWORD> {
    std::wstring commandLine = L"\"" + medium_ + L"Doorman.exe\" " + switches;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    wchar_t place[] = L"VarnelUnseen\\Default";
    startup.lpDesktop = place;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, L"C:\\", &startup, &info))
      return std::nullopt;
    CloseHandle(info.hThread);
    op::Process doorman(info.hProcess, info.dwProcessId);
    return doorman.WaitForExit(60s);
  };
  const std::wstring reason = L"画面を表示できない環境で起動されました。/quiet を指定して下さい。";
  for (const wchar_t* switches : {L"/new", L"/maintenance"}) {
    DeleteFileW(log_.c_str());
    EXPECT_EQ(runThere(std::wstring(switches) + L" " + Log()), 2u) << installe2e::Ansi(switches);
    bool said = false;
    for (const auto& line : DeployLog()) said = said || line.find(reason) != std::wstring::npos;
    EXPECT_TRUE(said) << installe2e::Ansi(switches) << LogForMessage();
  }
  // Without any switch the reason goes to the default log.
  wchar_t programData[MAX_PATH] = {};
  ASSERT_GT(GetEnvironmentVariableW(L"ProgramData", programData, MAX_PATH), 0u);
  const std::wstring defaultLog = std::wstring(programData) + L"\\Varnel\\Logs\\Doorman.log";
  const std::size_t before = Lines(FromUtf8(ReadBytes(defaultLog))).size();
  EXPECT_EQ(runThere(L""), 2u);
  const auto lines = Lines(FromUtf8(ReadBytes(defaultLog)));
  bool said = false;
  for (std::size_t i = before; i < lines.size(); ++i) said = said || lines[i].find(reason) != std::wstring::npos;
  EXPECT_TRUE(said);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(runThere(L"/quiet /new " + Log()), 0u) << LogForMessage();
  EXPECT_EQ(Calls().size(), 1u);
  CloseDesktop(desktop);
  CloseWindowStation(station);
}

// The whole install through the real Stagehand.exe, unattended: exit code 0 and the file
// installed. A second run of the installed version takes the already-installed question's default
// (Cancel, result "01"): exit code 0, nothing installed again, and the log says that nothing was
// done, not that an install completed. No window at any moment.
TEST_F(Unattended, InstallThroughTheSetupEngine) {
  PlaceEngine("first");
  WriteList(L"", L"[COMMAND1]\r\nEXEC=SETUP\\STAGEHAND.EXE\r\n");
  BatchRun run = RunBatch(L"/quiet /new /drive:D: " + Log());
  EXPECT_EQ(run.errorLevel, 0) << LogForMessage();
  EXPECT_TRUE(run.windows.empty()) << installe2e::Ansi(*run.windows.begin());
  EXPECT_EQ(ReadBytes(L"D:\\DMSH\\a.txt"), "first");
  EXPECT_TRUE(Logged(L"ステップ 1 の結果コード：00")) << LogForMessage();

  EXPECT_TRUE(DeployLog().back().ends_with(L"終了：インストールしました。")) << LogForMessage();

  WriteBytes(L"D:\\DMSH\\a.txt", "changed");
  DeleteFileW(log_.c_str());
  run = RunBatch(L"/quiet /new " + Log());
  EXPECT_EQ(run.errorLevel, 0) << LogForMessage();
  EXPECT_TRUE(run.windows.empty()) << installe2e::Ansi(*run.windows.begin());
  EXPECT_TRUE(Logged(L"ステップ 1 の結果コード：01")) << LogForMessage();
  EXPECT_TRUE(Logged(L"インストール済みです。インストールを実行しますか？")) << LogForMessage();
  EXPECT_TRUE(Logged(L"応答：キャンセル（既定のボタン）"));
  EXPECT_EQ(ReadBytes(L"D:\\DMSH\\a.txt"), "changed");
  for (const auto& line : DeployLog())
    EXPECT_EQ(line.find(L"インストールが完了しました。"), std::wstring::npos) << installe2e::Ansi(line);
  EXPECT_NE(DeployLog().back().find(L"終了：このバージョンまたは新しいバージョンがインストール済みのため"),
            std::wstring::npos)
      << LogForMessage();
}

}  // namespace
