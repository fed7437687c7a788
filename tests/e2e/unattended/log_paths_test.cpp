// Log and result paths that someone else may have prepared: a link at a level of a given log, of
// the default log or of the setup engine's result folder, a log file with a second hard link, a
// folder that does not exist yet, a relative path. Nothing is written outside, the install goes on,
// and the lines land in the default log with a line naming the path that failed.
//
// The links are host symbolic links planted by plant_link.sh (Wine cannot make one from inside);
// Wine follows them even when asked not to, and the programs refuse them by the name the handle
// reports. Wine keeps no security descriptors (it shows one made from the host's file modes), so
// a folder with a foreign owner cannot be planted here and the protected descriptor of a folder
// made cannot be read back; the held folder unit tests check the descriptor where the system
// keeps one.
#include "tests/e2e/unattended/unattended_fixture.h"

#include <thread>

namespace {

using namespace std::chrono_literals;
using namespace unattendede2e;
using installe2e::Exists;
using installe2e::ReadBytes;
using installe2e::RemoveTree;
using installe2e::WriteBytes;

bool IsLink(const std::wstring& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

std::wstring ProgramData() {
  wchar_t value[MAX_PATH] = {};
  GetEnvironmentVariableW(L"ProgramData", value, MAX_PATH);
  return value;
}

std::wstring DefaultLog() { return ProgramData() + L"\\Varnel\\Logs\\Doorman.log"; }

// The host path of a path on C: or D: of the test prefix.
std::string HostPath(const std::wstring& path) {
  std::string host = std::string(VARNEL_BINARY_DIR) + (path[0] == L'C' ? "/wineprefix/drive_c" : "/drives/d");
  for (wchar_t c : path.substr(2)) host += (c == L'\\') ? '/' : static_cast<char>(c);
  return host;
}

// The Windows path (on T:, the build tree) of the script.
std::wstring ScriptPath() {
  std::wstring path = L"T:";
  for (char c : std::string(PLANT_LINK_SCRIPT).substr(std::string(VARNEL_BINARY_DIR).size()))
    path += (c == '/') ? L'\\' : static_cast<wchar_t>(c);
  return path;
}

// Starts the host script; Wine gives no process to wait for, so the caller waits for the effect.
bool RunScript(const std::string& arguments, const std::function<bool()>& done) {
  const std::wstring script = ScriptPath();
  const std::string rest = std::string(" ") + VARNEL_BINARY_DIR + " " + arguments;
  std::wstring line = L"\"" + script + L"\"" + std::wstring(rest.begin(), rest.end());
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(script.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return op::WaitUntil(done, 10s);
}

// A link at path (on C: or D:) to target (a folder on D:).
bool PlantLink(const std::wstring& path, const std::wstring& target) {
  return RunScript("link " + HostPath(path) + " " + HostPath(target), [&] { return IsLink(path); });
}
bool RemoveLink(const std::wstring& path) {
  return RunScript("unlink " + HostPath(path), [&] { return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES; });
}

int EntriesIn(const std::wstring& folder) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
  int entries = 0;
  if (find != INVALID_HANDLE_VALUE) {
    do entries += (wcscmp(data.cFileName, L".") != 0 && wcscmp(data.cFileName, L"..") != 0);
    while (FindNextFileW(find, &data));
    FindClose(find);
  }
  return entries;
}

class LogPaths : public Unattended {
 protected:
  void SetUp() override {
    Unattended::SetUp();
    out_ = L"D:\\" + name_ + L"_out";
    tree_ = L"D:\\" + name_ + L"_tree";
    for (const auto& folder : {out_, tree_}) ClearTree(folder);
    ASSERT_TRUE(CreateDirectoryW(out_.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(tree_.c_str(), nullptr));
  }
  void TearDown() override {
    for (const auto& link : planted_) RemoveLink(link);
    RestoreVarnelFolder();
    for (const auto& folder : {out_, tree_}) ClearTree(folder);
    Unattended::TearDown();
  }
  // Removes a folder of ours; the links in it go first, so nothing they lead to is touched.
  void ClearTree(const std::wstring& folder) {
    for (const auto& sub : {L"\\a\\b", L"\\a"})
      if (IsLink(folder + sub)) RemoveLink(folder + sub);
    RemoveTree(folder);
  }
  void Plant(const std::wstring& path, const std::wstring& target) {
    ASSERT_TRUE(PlantLink(path, target)) << installe2e::Ansi(path);
    planted_.push_back(path);
  }
  // %ProgramData%\Varnel as on a fresh PC (moved aside until the end of the test).
  void FreshVarnelFolder() {
    const std::wstring varnel = ProgramData() + L"\\Varnel";
    RemoveTree(varnel + L".away");
    if (Exists(varnel)) {
      ASSERT_TRUE(MoveFileW(varnel.c_str(), (varnel + L".away").c_str()));
    }
    movedAside_ = true;
  }
  void RestoreVarnelFolder() {
    if (!movedAside_) return;
    const std::wstring varnel = ProgramData() + L"\\Varnel";
    if (IsLink(varnel)) RemoveLink(varnel);
    RemoveTree(varnel);
    if (Exists(varnel + L".away")) MoveFileW((varnel + L".away").c_str(), varnel.c_str());
    movedAside_ = false;
  }
  // The lines the default log got since `before` (its size then).
  std::vector<std::wstring> DefaultLogSince(std::size_t before) const {
    const std::string all = ReadBytes(DefaultLog());
    if (all == "<missing>" || all.size() < before) return {};
    return Lines(FromUtf8(all.substr(before)));
  }
  std::size_t DefaultLogSize() const {
    const std::string all = ReadBytes(DefaultLog());
    return all == "<missing>" ? 0 : all.size();
  }

  std::wstring out_, tree_;
  std::vector<std::wstring> planted_;
  bool movedAside_ = false;
};

bool HasLine(const std::vector<std::wstring>& lines, const std::wstring& part) {
  for (const auto& line : lines)
    if (line.find(part) != std::wstring::npos) return true;
  return false;
}

// A link at the first or the last folder level of a /log: path: nothing is written where it
// leads, the install ends 0 and its lines go to the default log, which names the path that failed.
TEST_F(LogPaths, LinkAtALevelOfAGivenLog) {
  PlaceRecorder(L"SETUP\\STAGEHAND.EXE", L"00");
  WriteList(L"", L"[COMMAND1]\r\nEXEC=SETUP\\STAGEHAND.EXE\r\n");
  for (const wchar_t* level : {L"\\a", L"\\a\\b"}) {
    ClearTree(tree_);
    ASSERT_TRUE(CreateDirectoryW(tree_.c_str(), nullptr));
    if (std::wstring(level) == L"\\a\\b") {
      ASSERT_TRUE(CreateDirectoryW((tree_ + L"\\a").c_str(), nullptr));
    }
    Plant(tree_ + level, out_);
    const std::wstring given = tree_ + L"\\a\\b\\run.log";
    const std::size_t before = DefaultLogSize();
    const BatchRun run = RunBatch(L"/quiet /new /log:" + given);
    EXPECT_EQ(run.errorLevel, 0) << installe2e::Ansi(level);
    EXPECT_EQ(EntriesIn(out_), 0) << installe2e::Ansi(level);
    const auto lines = DefaultLogSince(before);
    EXPECT_TRUE(HasLine(lines, L"配布ログ " + given + L" に書き込めないため、こちらに記録します（")) << installe2e::Ansi(level);
    EXPECT_TRUE(HasLine(lines, L"[Doorman] 終了：インストールしました。")) << installe2e::Ansi(level);
    // The setup engine's stand-in was told the default log, not the path that failed.
    EXPECT_EQ(Lines(FromUtf8(ReadBytes(env_))).back(), L"1|" + DefaultLog() + L"|auto");
    RemoveLink(tree_ + level);
    planted_.clear();
  }
}

// A log file with a second hard link (to a file of someone else) is left alone: its other name
// keeps its bytes and the lines go to the default log.
TEST_F(LogPaths, HardLinkedLogIsLeftAlone) {
  PlaceRecorder(L"SETUP\\STAGEHAND.EXE", L"00");
  WriteList(L"", L"[COMMAND1]\r\nEXEC=SETUP\\STAGEHAND.EXE\r\n");
  WriteBytes(out_ + L"\\victim.txt", "victim");
  ASSERT_TRUE(CreateHardLinkW((tree_ + L"\\run.log").c_str(), (out_ + L"\\victim.txt").c_str(), nullptr));
  const std::size_t before = DefaultLogSize();
  const BatchRun run = RunBatch(L"/quiet /new /log:" + tree_ + L"\\run.log");
  EXPECT_EQ(run.errorLevel, 0);
  EXPECT_EQ(ReadBytes(out_ + L"\\victim.txt"), "victim");
  EXPECT_TRUE(HasLine(DefaultLogSince(before), L"配布ログ " + tree_ + L"\\run.log に書き込めないため"));
}

// A /log: whose folders do not exist yet is made (the guide's example on a fresh PC); a relative
// /log: lands below the default log's folder, not in the folder the batch runs in.
TEST_F(LogPaths, MissingFoldersAndRelativePaths) {
  PlaceRecorder(L"SETUP\\STAGEHAND.EXE", L"00");
  WriteList(L"", L"[COMMAND1]\r\nEXEC=SETUP\\STAGEHAND.EXE\r\n");
  const std::wstring deep = tree_ + L"\\new\\deeper\\run.log";
  BatchRun run = RunBatch(L"/quiet /new /log:" + deep);
  EXPECT_EQ(run.errorLevel, 0);
  EXPECT_TRUE(Lines(FromUtf8(ReadBytes(deep))).back().ends_with(L"[Doorman] 終了：インストールしました。"));

  const std::wstring relative = ProgramData() + L"\\Varnel\\Logs\\" + name_ + L"\\rel.log";
  DeleteFileW(relative.c_str());
  run = RunBatch(L"/quiet /new /log:" + name_ + L"\\rel.log");
  EXPECT_EQ(run.errorLevel, 0);
  EXPECT_TRUE(Lines(FromUtf8(ReadBytes(relative))).back().ends_with(L"終了：インストールしました。"));
  EXPECT_FALSE(Exists(L"C:\\" + name_));
  DeleteFileW(relative.c_str());
  RemoveDirectoryW((ProgramData() + L"\\Varnel\\Logs\\" + name_).c_str());
}

// A link in place of %ProgramData%\Varnel or of its Logs folder: the default log is not written
// through it; the install goes on (0).
TEST_F(LogPaths, LinkAtALevelOfTheDefaultLog) {
  PlaceRecorder(L"SETUP\\STAGEHAND.EXE", L"00");
  WriteList(L"", L"[COMMAND1]\r\nEXEC=SETUP\\STAGEHAND.EXE\r\n");
  FreshVarnelFolder();
  const std::wstring varnel = ProgramData() + L"\\Varnel";
  for (const std::wstring& level : {varnel, varnel + L"\\Logs"}) {
    RemoveTree(varnel);
    if (level != varnel) {
      ASSERT_TRUE(CreateDirectoryW(varnel.c_str(), nullptr));
    }
    Plant(level, out_);
    const BatchRun run = RunBatch(L"/quiet /new");
    EXPECT_EQ(run.errorLevel, 0) << installe2e::Ansi(level);
    EXPECT_EQ(EntriesIn(out_), 0) << installe2e::Ansi(level);
    EXPECT_EQ(Calls().size(), level == varnel ? 1u : 2u);
    RemoveLink(level);
    planted_.clear();
  }
}

// The guide's example of the setup engine by itself, on a fresh PC: the result file's folder and
// the deploy log's are made, and both files written. With a link in place of the result file's
// folder nothing is written where it leads.
TEST_F(LogPaths, SetupEngineByItself) {
  PlaceEngine("alone");
  FreshVarnelFolder();
  const std::wstring varnel = ProgramData() + L"\\Varnel";
  const auto runEngine = [&](const std::wstring& result) {
    const std::wstring batch = L"D:\\" + name_ + L"E.cmd", code = L"D:\\" + name_ + L"E.code";
    DeleteFileW(code.c_str());
    WriteBytes(batch, installe2e::Ansi(L"@echo off\r\nset VARNEL_UNATTENDED=1\r\nset VARNEL_DEPLOY_LOG=" + varnel +
                                       L"\\Logs\\Stagehand-run.log\r\n\"" + medium_ + L"SETUP\\STAGEHAND.EXE\" D:\\ \"" +
                                       result + L"\" 1\r\necho %ERRORLEVEL% > " + code + L"\r\n"));
    op::Process cmd = op::Start(L"cmd /c " + batch, L"C:\\");
    EXPECT_TRUE(cmd.WaitForExit(120s));
    const int recorded = std::atoi(ReadBytes(code).c_str());
    DeleteFileW(batch.c_str());
    DeleteFileW(code.c_str());
    return recorded;
  };
  EXPECT_EQ(runEngine(varnel + L"\\VNRESULT.INI"), 0);
  wchar_t value[16] = {};
  GetPrivateProfileStringW(L"Cond", L"1", L"", value, 16, (varnel + L"\\VNRESULT.INI").c_str());
  EXPECT_STREQ(value, L"00");
  EXPECT_TRUE(HasLine(Lines(FromUtf8(ReadBytes(varnel + L"\\Logs\\Stagehand-run.log"))), L"[Stagehand]"));
  EXPECT_EQ(ReadBytes(L"D:\\DMSH\\a.txt"), "alone");

  Plant(tree_ + L"\\a", out_);
  runEngine(tree_ + L"\\a\\VNRESULT.INI");
  EXPECT_EQ(EntriesIn(out_), 0);
}

// The result folder is made new under a random name, or the run ends 9: with a temporary folder
// where nothing can be made and a result file planted there saying "00", an engine that leaves no
// result is not taken for a success. (Names of 128 random bits cannot be squatted in advance; a
// folder that cannot be made stands for both.)
TEST_F(LogPaths, ResultFolderThatCannotBeMade) {
  PlaceRecorder(L"SETUP\\STAGEHAND.EXE", L"none");
  WriteList(L"", L"[COMMAND1]\r\nEXEC=SETUP\\STAGEHAND.EXE\r\n");
  WritePrivateProfileStringW(L"Cond", L"1", L"00", (tree_ + L"\\" + name_ + L".ini").c_str());
  const std::wstring probe = tree_ + L"\\probe";
  ASSERT_TRUE(RunScript("readonly " + HostPath(tree_), [&] {
    if (!CreateDirectoryW(probe.c_str(), nullptr)) return true;
    RemoveDirectoryW(probe.c_str());
    return false;
  }));
  const BatchRun run = RunBatch(L"/quiet /new " + Log(), L"set TEMP=" + tree_ + L"\r\nset TMP=" + tree_ + L"\r\n");
  RunScript("writable " + HostPath(tree_), [&] {
    if (!CreateDirectoryW(probe.c_str(), nullptr)) return false;
    RemoveDirectoryW(probe.c_str());
    return true;
  });
  EXPECT_EQ(run.errorLevel, 9) << LogForMessage();
  EXPECT_TRUE(Calls().empty());
  EXPECT_TRUE(HasLine(DeployLog(), L"結果ファイルのフォルダーを作成できないため、インストールを中止します（"))
      << LogForMessage();
}

}  // namespace
