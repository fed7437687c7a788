// Start-up of the launcher with real list files, real drives of the test prefix and real
// processes: [INIT] reading, the process guard, the data folder search and the maintenance drive
// lookup.
#include <windows.h>
// After windows.h.
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/scrambler.h"
#include "common/text.h"
#include "launcher/startup.h"
#include "tests/support/test_files.h"
#include "tests/support/test_io.h"

namespace {

struct Shown {
  std::wstring text;
  launcher::BoxIcon icon;
  std::wstring caption;
};

class RecordingUi : public launcher::LauncherUi {
 public:
  void ShowMessage(const std::wstring& text, launcher::BoxIcon icon, const std::wstring& caption) override {
    shown.push_back({text, icon, caption});
  }
  bool PrefecturalEdition() const override { return false; }
  std::vector<Shown> shown;
};

using testfiles::WriteBytes;

using testfiles::RemoveTree;

// A sandbox folder on D: made the current folder, as the launcher's start folder.
class LauncherStartup : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = L"D:\\launcher-startup-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder_.c_str(), nullptr);
    wchar_t previous[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, previous);
    previous_ = previous;
    ASSERT_TRUE(SetCurrentDirectoryW(folder_.c_str()));
  }
  void TearDown() override {
    SetCurrentDirectoryW(previous_.c_str());
    RemoveTree(folder_);
  }

  // Writes Doorman.lst (CP932 bytes given as UTF-8 source text) and runs the start-up.
  bool StartWith(const std::wstring& list) {
    WriteBytes(folder_ + L"\\Doorman.lst", text::ToAnsi(list));
    return Start();
  }
  bool Start() {
    state = {};
    texts = {};
    ui.shown.clear();
    return launcher::RunStartup(state, texts, ui);
  }

  std::wstring folder_;
  std::wstring previous_;
  launcher::LauncherState state;
  launcher::InitTexts texts;
  RecordingUi ui;
};

// Folders: start folder with its backslash, list path beside it, temporary folder in long form.
TEST_F(LauncherStartup, FoldersAndMissingList) {
  EXPECT_FALSE(Start());
  EXPECT_EQ(state.startFolder, folder_ + L"\\");
  EXPECT_EQ(state.listPath, folder_ + L"\\Doorman.lst");
  ASSERT_FALSE(state.tempFolder.empty());
  EXPECT_EQ(state.tempFolder.back(), L'\\');
  EXPECT_EQ(state.tempFolder.find(L'~'), std::wstring::npos) << state.tempFolder;
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text, L"Doorman.lst ファイルが見つかりません。");
  EXPECT_EQ(ui.shown[0].icon, launcher::BoxIcon::Error);
  EXPECT_EQ(ui.shown[0].caption, L"Doorman");
}

// The [INIT] keys from a real file: CR LF and LF lines, comments, reading stopped at the first
// command-section header, Japanese values through the code page.
TEST_F(LauncherStartup, InitKeysFromFile) {
  ASSERT_TRUE(StartWith(L"TITLE=ignored\r\n[Init]\r\n  Title=保険者用セットアップ  \r\nMESS=一行目\nmess=二行目\r\n"
                        L";START=2\r\nSTART=1\r\nMENTE=y\r\nDEL=YES\r\nLOG=結果.ini\r\nPG=menu.exe\r\n"
                        L"[COMMAND1]\r\nEXEC=A\\STAGEHAND.EXE\r\nDEL=Y\r\nSTART=2\r\n"));
  EXPECT_TRUE(ui.shown.empty());
  EXPECT_TRUE(texts.hasTitle);
  EXPECT_EQ(texts.title, L"保険者用セットアップ");
  EXPECT_EQ(texts.messages, (std::vector<std::wstring>{L"一行目", L"二行目"}));
  EXPECT_EQ(state.startMode, 1);
  EXPECT_TRUE(state.maintenanceDrive);
  EXPECT_FALSE(state.removeInstaller);
  EXPECT_EQ(state.resultFilePath, state.tempFolder + L"結果.ini");
  EXPECT_EQ(state.guardedPrograms, (std::vector<std::wstring>{L"menu.exe"}));
}

// Bad input never crashes and follows the rules: binary garbage, a lone CR, Ctrl+Z, a NUL byte
// inside a line (the line ends there), a long line within the bound, and a line over the bound of
// list lines, which refuses the list with the I/O error message after the keys before it took
// effect and before anything of the line is held in memory.
TEST_F(LauncherStartup, BadListFiles) {
  std::string garbage;
  for (int i = 0; i < 70000; ++i) garbage += static_cast<char>((i * 7919 + 13) % 256);
  WriteBytes(folder_ + L"\\Doorman.lst", garbage);
  EXPECT_TRUE(Start());
  EXPECT_TRUE(ui.shown.empty());
  EXPECT_EQ(state.startMode, 0);

  WriteBytes(folder_ + L"\\Doorman.lst", std::string("[INIT]\rSTART=2\r\n\x1a\r\nSTART=1\r\n"));
  EXPECT_TRUE(Start());
  EXPECT_EQ(state.startMode, 0);  // "[INIT]\rSTART=2" is one line; Ctrl+Z ends the file

  const char withNul[] = "[INIT]\r\nTITLE=ab\0START=2\r\nLOG=r\0.ini\r\n";
  WriteBytes(folder_ + L"\\Doorman.lst", std::string(withNul, sizeof(withNul) - 1));
  EXPECT_TRUE(Start());
  EXPECT_EQ(texts.title, L"ab");
  EXPECT_EQ(state.startMode, 0);
  EXPECT_EQ(state.resultFilePath, state.tempFolder + L"r");

  const std::size_t bound = 256 * 1024;
  std::string longValue = "[INIT]\r\nMESS=" + std::string(bound - 5, 'y') + "\r\nDEL=Y\r\n";
  WriteBytes(folder_ + L"\\Doorman.lst", longValue);
  EXPECT_TRUE(Start());
  ASSERT_EQ(texts.messages.size(), 1u);
  EXPECT_EQ(texts.messages[0].size(), bound - 5);
  EXPECT_TRUE(state.removeInstaller);

  struct Case {
    const char* name;
    std::string list;
  } overLong[] = {
      {"comment", "[INIT]\r\nTITLE=short\r\n;" + std::string(10 * 1024 * 1024, 'x') + "\r\nSTART=2\r\n"},
      {"value", "[INIT]\r\nTITLE=short\r\nMESS=" + std::string(bound, 'y') + "\r\nSTART=2\r\n"},
  };
  for (const auto& c : overLong) {
    WriteBytes(folder_ + L"\\Doorman.lst", c.list);
    EXPECT_FALSE(Start()) << c.name;
    EXPECT_EQ(texts.title, L"short") << c.name;
    EXPECT_TRUE(texts.messages.empty()) << c.name;
    EXPECT_EQ(state.startMode, 0) << c.name;
    ASSERT_EQ(ui.shown.size(), 1u) << c.name;
    EXPECT_EQ(ui.shown[0].text, L"入力値が無効です。") << c.name;
    EXPECT_EQ(ui.shown[0].icon, launcher::BoxIcon::Error) << c.name;
  }
}

// An unreadable list (a folder of that name) gives the I/O error table's message and ends there.
TEST_F(LauncherStartup, UnreadableListShowsIoError) {
  CreateDirectoryW((folder_ + L"\\Doorman.lst").c_str(), nullptr);
  EXPECT_FALSE(Start());
  EXPECT_EQ(ui.shown.size(), 1u);  // a folder is no list file: "Doorman.lst ファイルが見つかりません。"
  RemoveDirectoryW((folder_ + L"\\Doorman.lst").c_str());

  WriteBytes(folder_ + L"\\Doorman.lst", "[INIT]\r\nSTART=2\r\n");
  HANDLE locked = CreateFileW((folder_ + L"\\Doorman.lst").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(locked, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(Start());
  CloseHandle(locked);
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_NE(ui.shown[0].text, L"Doorman.lst ファイルが見つかりません。");
  EXPECT_FALSE(ui.shown[0].text.empty());
  EXPECT_EQ(ui.shown[0].icon, launcher::BoxIcon::Error);
  EXPECT_EQ(state.startMode, 0);
}

std::wstring OwnBaseName() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring p = path;
  return p.substr(p.find_last_of(L'\\') + 1);
}

// This program started under a child's name by the guard test below: it only waits to be ended.
const bool kGuardChild = [] {
  static constexpr wchar_t kPrefix[] = L"guard_child_";
  if (_wcsnicmp(OwnBaseName().c_str(), kPrefix, wcslen(kPrefix)) != 0) return false;
  Sleep(120000);
  ExitProcess(0);
}();

// The guard finds a running process by its file name in any case of a to z, shows the entry as
// written, and sets start mode -1; names that match nothing leave the mode alone.
TEST_F(LauncherStartup, ProcessGuard) {
  std::wstring lower = OwnBaseName();
  for (auto& c : lower) c = static_cast<wchar_t>(towlower(c));
  ASSERT_TRUE(StartWith(L"[INIT]\r\nSTART=1\r\nPG=nothing-runs-by-this-name.exe\r\nPG=" + lower + L"\r\n"));
  EXPECT_EQ(state.startMode, -1);
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text, lower + L" が実行中です。");
  EXPECT_EQ(ui.shown[0].icon, launcher::BoxIcon::Error);

  ASSERT_TRUE(StartWith(L"[INIT]\r\nSTART=2\r\nPG=" + std::wstring(300, L'q') + L".exe\r\nPG=\xFF4D" + lower.substr(1) +
                        L"\r\n"));
  EXPECT_EQ(state.startMode, 2);
  EXPECT_TRUE(ui.shown.empty());
}

// Every running process is examined, however many run: an enumeration that starts with room for
// only two identifiers still reaches this test's own process (Wine's services come first) and
// lists as many names as one with ample room.
TEST(LauncherProcessGuard, EnumeratesBeyondTheFirstRoom) {
  const std::wstring own = text::UpperAscii(OwnBaseName());
  const auto small = launcher::RunningProcessNames(2);
  const auto ample = launcher::RunningProcessNames(4096);
  ASSERT_GT(ample.size(), 2u);
  EXPECT_GE(small.size() + 2, ample.size());  // a process may end or start between the two
  bool found = false;
  for (const auto& name : small) found = found || text::UpperAscii(name) == own;
  EXPECT_TRUE(found);
}

// Every process is listed however little room the first call has, also room for exactly as many as
// run: this test and its child processes, each under a name of its own, are all in the list.
TEST(LauncherProcessGuard, ListsEveryChildWithTooLittleRoom) {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  const std::wstring self = path;
  const std::wstring folder = self.substr(0, self.find_last_of(L'\\') + 1);
  struct Children {
    std::vector<PROCESS_INFORMATION> running;
    std::vector<std::wstring> files;
    ~Children() {
      for (const auto& pi : running) {
        TerminateProcess(pi.hProcess, 0);
        WaitForSingleObject(pi.hProcess, 10000);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
      }
      for (const auto& f : files) DeleteFileW(f.c_str());
    }
  } children;
  std::vector<std::wstring> names{text::UpperAscii(OwnBaseName())};
  for (int i = 1; i <= 6; ++i) {
    wchar_t buffer[32] = {};
    swprintf(buffer, 32, L"guard_child_%d.exe", i);
    const std::wstring name = buffer;
    ASSERT_TRUE(CopyFileW(self.c_str(), (folder + name).c_str(), FALSE));
    children.files.push_back(folder + name);
    std::wstring command = L"\"" + folder + name + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                               folder.c_str(), &si, &pi));
    children.running.push_back(pi);
    names.push_back(text::UpperAscii(name));
  }
  const auto missing = [&](const std::vector<std::wstring>& listed) {
    std::wstring absent;
    for (const auto& name : names) {
      bool found = false;
      for (const auto& l : listed) found = found || text::UpperAscii(l) == name;
      if (!found) absent += name + L" ";
    }
    return absent;
  };
  // A child has a name once its program is loaded.
  std::vector<std::wstring> all;
  for (int tries = 0; tries < 200 && !missing(all = launcher::RunningProcessNames(4096)).empty(); ++tries) Sleep(50);
  ASSERT_EQ(missing(all), L"");
  // As many as the system's snapshot counts (taken again while other processes start or end).
  const auto snapshotCount = [] {
    std::size_t n = 0;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snap, &entry); more; more = Process32NextW(snap, &entry)) ++n;
    CloseHandle(snap);
    return n;
  };
  for (const std::size_t room : {std::size_t{1}, std::size_t{2}, all.size() - 1, all.size()}) {
    SCOPED_TRACE(room);
    std::vector<std::wstring> listed;
    std::size_t before = 0, after = 1;
    for (int tries = 0; tries < 50 && !(before == after && listed.size() == before); ++tries) {
      before = snapshotCount();
      listed = launcher::RunningProcessNames(room);
      after = snapshotCount();
    }
    EXPECT_EQ(listed.size(), before);
    const std::wstring absent = missing(listed);
    EXPECT_EQ(absent, L"") << std::string(absent.begin(), absent.end());
  }
}

// The data folder search skips CD-ROM and removable drives, needs the folder and the file, and
// searches network drives.
TEST(LauncherDataFolder, DriveTypesAndFile) {
  struct Clean {
    Clean() { testfiles::RemoveDataFolders(); }
    ~Clean() { testfiles::RemoveDataFolders(); }
  } clean;

  auto make = [](const std::wstring& root, bool file) {
    CreateDirectoryW((root + L"VORNICK_SYS").c_str(), nullptr);
    if (file) WriteBytes(root + L"VORNICK_SYS\\Varnel.ini", "[Button1]\r\n");
  };
  RecordingUi ui;
  launcher::LauncherState state;
  make(L"E:\\", true);
  make(L"F:\\", true);
  EXPECT_FALSE(launcher::FindDataFolder(state, ui));
  EXPECT_TRUE(state.settingsPath.empty());

  make(L"D:\\", false);  // the folder without the file is passed over
  make(L"N:\\", true);
  EXPECT_TRUE(launcher::FindDataFolder(state, ui));
  EXPECT_EQ(state.settingsPath, L"N:\\VORNICK_SYS\\VARNEL.INI");

  WriteBytes(L"D:\\VORNICK_SYS\\Varnel.ini", "");
  EXPECT_TRUE(launcher::FindDataFolder(state, ui));
  EXPECT_EQ(state.settingsPath, L"D:\\VORNICK_SYS\\VARNEL.INI");
  EXPECT_TRUE(ui.shown.empty());
}

// The maintenance drive lookup decodes the value, drops "/P:" and keeps two characters.
TEST_F(LauncherStartup, MaintenanceDriveLookup) {
  const std::wstring ini = folder_ + L"\\VARNEL.INI";
  auto scrambled = [](const std::string& plain) { return scrambler::ShiftBytes(plain, true); };
  // A decoded lead byte alone gives no character: the half-width katakana byte whose code unit's
  // low eight bits, less key digit 1, make 0x81.
  const int digit1 = scrambler::ScrambleKey()[0] - '0';
  const std::string leadOnly(1, static_cast<char>(0xC1 + digit1));
  WriteBytes(ini, "[Button3]\r\nA=" + scrambled("/P:E:\\DATA") + "\r\nB=" + scrambled("f:") + "\r\nC=" +
                      scrambled("/p:") + "\r\nD=" + scrambled("Q") + "\r\nE=\r\nF=" + leadOnly + "\r\n");
  EXPECT_EQ(launcher::MaintenanceDriveLookup(ini, L"3", L"A"), L"E:\\");
  EXPECT_EQ(launcher::MaintenanceDriveLookup(ini, L"3", L"B"), L"f:\\");
  EXPECT_EQ(launcher::MaintenanceDriveLookup(ini, L"3", L"C"), L"\\");
  EXPECT_EQ(launcher::MaintenanceDriveLookup(ini, L"3", L"D"), L"Q\\");
  EXPECT_EQ(launcher::MaintenanceDriveLookup(ini, L"3", L"E"), L"");
  EXPECT_EQ(launcher::MaintenanceDriveLookup(ini, L"3", L"F"), L"\\");
  EXPECT_EQ(launcher::MaintenanceDriveLookup(ini, L"3", L"missing"), L"");
  EXPECT_EQ(launcher::MaintenanceDriveLookup(ini, L"4", L"A"), L"");
  EXPECT_EQ(launcher::MaintenanceDriveLookup(folder_ + L"\\none.ini", L"3", L"A"), L"");
}

}  // namespace
