// Doorman.exe as a deployment system starts it: a batch file run by "cmd /c" from C:\ starts the
// launcher on a sandbox medium D:\<name>\ with the switches and records %ERRORLEVEL%. While the
// batch runs, no program of the medium may show a window. The programs the launcher starts are
// the recording stand-in (tests/e2e/doorman/recorder.cpp) or the real Stagehand.exe.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/text.h"
#include "operator.h"
#include "tests/e2e/stagehand_install/install_fixture.h"

namespace {

using namespace std::chrono_literals;
using installe2e::Exists;
using installe2e::ReadBytes;
using installe2e::RemoveTree;
using installe2e::WriteBytes;

constexpr auto kBound = 120s;

// What an installation may leave on the machine; removed before and after each test.
const wchar_t* const kMachineFolders[] = {L"C:\\DMSH", L"D:\\DMSH", L"C:\\VORNICK_SYS", L"D:\\VORNICK_SYS"};

std::wstring FromUtf8(const std::string& s) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

std::vector<std::wstring> Lines(const std::wstring& all) {
  std::vector<std::wstring> lines;
  std::wistringstream in(all);
  for (std::wstring line; std::getline(in, line);) {
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::wstring ImageOf(DWORD processId) {
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
  if (!h) return {};
  wchar_t path[MAX_PATH * 2] = {};
  DWORD size = ARRAYSIZE(path);
  const bool ok = QueryFullProcessImageNameW(h, 0, path, &size);
  CloseHandle(h);
  return ok ? std::wstring(path, size) : std::wstring();
}

struct VisibleScan {
  std::wstring prefix;  // upper-cased medium folder
  std::set<std::wstring>* seen;
};

// Visible top-level windows of programs that lie on the medium, as "<program>: <caption>".
void CollectVisibleWindows(const std::wstring& medium, std::set<std::wstring>& seen) {
  VisibleScan scan{text::UpperAscii(medium), &seen};
  EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<VisibleScan*>(param);
        if (!IsWindowVisible(window)) return TRUE;
        DWORD id = 0;
        GetWindowThreadProcessId(window, &id);
        const std::wstring image = ImageOf(id);
        if (text::UpperAscii(image).rfind(s->prefix, 0) != 0) return TRUE;
        wchar_t caption[256] = {};
        GetWindowTextW(window, caption, 256);
        s->seen->insert(image + L": " + caption);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&scan));
}

struct BatchRun {
  std::optional<int> errorLevel;  // what the batch recorded; empty when it recorded nothing
  std::set<std::wstring> windows;  // visible windows of the medium's programs meanwhile
};

class Unattended : public testing::Test {
 protected:
  void SetUp() override {
    for (const wchar_t* folder : kMachineFolders) RemoveTree(folder);
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    name_ = L"ua_" + std::wstring(info->name(), info->name() + std::strlen(info->name()));
    medium_ = L"D:\\" + name_ + L"\\";
    log_ = L"D:\\" + name_ + L".log";
    calls_ = L"D:\\" + name_ + L".calls";
    env_ = L"D:\\" + name_ + L".env";
    TearDownFiles();
    ASSERT_TRUE(CreateDirectoryW(medium_.c_str(), nullptr));
    ASSERT_TRUE(
        CopyFileW((op::TestProgramFolder() + L"Doorman.exe").c_str(), (medium_ + L"Doorman.exe").c_str(), FALSE));
  }
  void TearDown() override {
    TearDownFiles();
    for (const wchar_t* folder : kMachineFolders) RemoveTree(folder);
  }
  void TearDownFiles() {
    RemoveTree(L"D:\\" + name_);
    for (const auto& file : {log_, calls_, env_, L"D:\\" + name_ + L".cmd", L"D:\\" + name_ + L".code"})
      DeleteFileW(file.c_str());
  }

  // The recording stand-in as medium\relative with its result code ("none": writes nothing).
  void PlaceRecorder(const std::wstring& relative, const std::wstring& code, const std::wstring& hold = L"") {
    const std::wstring path = medium_ + relative;
    const std::wstring folder = path.substr(0, path.find_last_of(L'\\'));
    CreateDirectoryW(folder.c_str(), nullptr);
    ASSERT_TRUE(CopyFileW((op::TestProgramFolder() + L"doorman_recorder.exe").c_str(), path.c_str(), FALSE));
    const std::wstring ini = folder + L"\\recorder.ini";
    WritePrivateProfileStringW(L"rec", L"log", calls_.c_str(), ini.c_str());
    WritePrivateProfileStringW(L"rec", L"env", env_.c_str(), ini.c_str());
    WritePrivateProfileStringW(L"rec", L"code", code.c_str(), ini.c_str());
    WritePrivateProfileStringW(L"rec", L"hold", hold.c_str(), ini.c_str());
  }
  // Stagehand.exe with UNLHA32.DLL and a Stagehand.lst that copies a.txt to D:\DMSH\.
  void PlaceEngine(const std::string& content) {
    const std::wstring setup = medium_ + L"SETUP\\";
    CreateDirectoryW(setup.c_str(), nullptr);
    for (const wchar_t* file : {L"Stagehand.exe", L"UNLHA32.DLL"})
      ASSERT_TRUE(CopyFileW((op::TestProgramFolder() + file).c_str(), (setup + file).c_str(), FALSE));
    WriteBytes(setup + L"a.txt", content);
    WriteBytes(setup + L"Stagehand.lst",
               installe2e::Ansi(L"[SETUP]\r\nTITLE=無人試験\r\nVER=1.00\r\nVERSEC=ua\r\nHOLDER=DMSH\\\r\nDRIVE=D:\r\n"
                                L"[COMMANDS]\r\nCopy=a.txt\r\n"));
  }
  void WriteList(const std::wstring& init, const std::wstring& sections) {
    WriteBytes(medium_ + L"Doorman.lst",
               installe2e::Ansi(L"[INIT]\r\nTITLE=無人\r\nLOG=" + name_ + L".ini\r\n" + init + sections));
  }

  // Runs "cmd /c" on a batch that starts Doorman.exe with switches from C:\ and records
  // %ERRORLEVEL%, watching the screen until the batch has ended.
  BatchRun RunBatch(const std::wstring& switches) {
    const std::wstring batch = L"D:\\" + name_ + L".cmd";
    const std::wstring codeFile = L"D:\\" + name_ + L".code";
    DeleteFileW(codeFile.c_str());
    // A blank before ">": "echo 2> file" would redirect the error output instead.
    WriteBytes(batch, installe2e::Ansi(L"@echo off\r\n\"" + medium_ + L"Doorman.exe\" " + switches +
                                       L"\r\necho %ERRORLEVEL% > " + codeFile + L"\r\n"));
    BatchRun run;
    op::Process cmd = op::Start(L"cmd /c " + batch, L"C:\\");
    EXPECT_TRUE(cmd.Valid());
    if (!cmd.Valid()) return run;
    const auto until = std::chrono::steady_clock::now() + kBound;
    while (cmd.IsRunning() && std::chrono::steady_clock::now() < until) {
      CollectVisibleWindows(medium_, run.windows);
      Sleep(20);
    }
    EXPECT_FALSE(cmd.IsRunning()) << "the batch did not end";
    const std::string recorded = ReadBytes(codeFile);
    if (recorded != "<missing>") run.errorLevel = std::atoi(recorded.c_str());
    return run;
  }

  std::vector<std::wstring> DeployLog() const { return Lines(FromUtf8(ReadBytes(log_))); }
  // True when a line of the deploy log ends with text (after its time stamp and "[Doorman] ").
  bool Logged(const std::wstring& text) const {
    for (const auto& line : DeployLog())
      if (line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0) return true;
    return false;
  }
  std::string LogForMessage() const { return installe2e::Ansi(FromUtf8(ReadBytes(log_))); }
  // "<program>|<command line>|<current folder>" per started stand-in.
  std::vector<std::wstring> Calls() const {
    return Exists(calls_) ? Lines(FromUtf8(ReadBytes(calls_))) : std::vector<std::wstring>{};
  }
  std::wstring Log() const { return L"/log:" + log_; }

  std::wstring name_, medium_, log_, calls_, env_;
};

// A running program named by PG=: exit code 4, nothing started, the reason in the log.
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
  EXPECT_EQ(run.errorLevel, 4);
  EXPECT_TRUE(run.windows.empty()) << installe2e::Ansi(*run.windows.begin());
  EXPECT_EQ(Calls().size(), 1u);  // the guarded program only
  EXPECT_TRUE(Logged(L"メッセージ（エラー、Doorman）：guarded.exe が実行中です。")) << LogForMessage();
  EXPECT_TRUE(Logged(L"応答：OK（既定のボタン）"));
  EXPECT_TRUE(Logged(L"終了コード：4"));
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
  EXPECT_TRUE(Logged(L"手順 1 の結果コード：99")) << LogForMessage();
  EXPECT_TRUE(Logged(L"手順 1 が失敗しました：" + commandLine.substr(0, commandLine.rfind(L'|')))) << LogForMessage();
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
       {std::wstring(L"開始（画面なし）"), L"媒体：" + medium_, std::wstring(L"手順 1 の結果コード：00"),
        std::wstring(L"手順 2 の結果コード：01"),
        std::wstring(L"メッセージ（情報、Doorman）：インストールが完了しました。"), std::wstring(L"終了コード：0"),
        std::wstring(L"終了")})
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
// (Cancel, result "01"): exit code 0 and nothing installed again. No window at any moment.
TEST_F(Unattended, InstallThroughTheSetupEngine) {
  PlaceEngine("first");
  WriteList(L"", L"[COMMAND1]\r\nEXEC=SETUP\\STAGEHAND.EXE\r\n");
  BatchRun run = RunBatch(L"/quiet /new /drive:D: " + Log());
  EXPECT_EQ(run.errorLevel, 0) << LogForMessage();
  EXPECT_TRUE(run.windows.empty()) << installe2e::Ansi(*run.windows.begin());
  EXPECT_EQ(ReadBytes(L"D:\\DMSH\\a.txt"), "first");
  EXPECT_TRUE(Logged(L"手順 1 の結果コード：00")) << LogForMessage();

  WriteBytes(L"D:\\DMSH\\a.txt", "changed");
  run = RunBatch(L"/quiet /new " + Log());
  EXPECT_EQ(run.errorLevel, 0) << LogForMessage();
  EXPECT_TRUE(run.windows.empty()) << installe2e::Ansi(*run.windows.begin());
  EXPECT_TRUE(Logged(L"手順 1 の結果コード：01")) << LogForMessage();
  EXPECT_TRUE(Logged(L"インストール済みです。インストールを実行しますか？")) << LogForMessage();
  EXPECT_TRUE(Logged(L"応答：キャンセル（既定のボタン）"));
  EXPECT_EQ(ReadBytes(L"D:\\DMSH\\a.txt"), "changed");
}

}  // namespace
