// RunInstall through the scripted operator: each path of a run, with real folders and files in a
// sandbox. The drive list is made of sandbox folders, so the data folder search never reaches a
// real drive root.
#include "setup/control/install_driver.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "common/profile.h"
#include "common/scrambler.h"
#include "common/text.h"
#include "fake_operator.h"
#include "tests/unit/commands/sandbox.h"

namespace {

using cmdtest::Exists;
using cmdtest::ReadBytes;
using cmdtest::Sandbox;

constexpr unsigned kStop = MB_OK | MB_ICONSTOP;

std::wstring WindowsFolder() {
  wchar_t b[MAX_PATH];
  return std::wstring(b, GetWindowsDirectoryW(b, MAX_PATH));
}

// The PYXE settings file of a run with RUNTIME=Y, in the Windows folder; removed again.
class PyxeSettings {
 public:
  explicit PyxeSettings(const std::wstring& programPath) {
    profile::WriteProfileText(path_, L"PYXEV6", L"ProgramPath", programPath);
  }
  ~PyxeSettings() { DeleteFileW(path_.c_str()); }

 private:
  std::wstring path_ = WindowsFolder() + L"\\WpyxeRun.ini";
};

// One run: a source folder with a file, an install folder D:\<sandbox>\inst\app\, and a drive list
// of two sandbox "roots", the second holding VORNICK_SYS.
struct InstallRun {
  Sandbox box;
  setup::SetupState state;
  fakes::FakeOperator ui;
  int backups = 0;
  int backupResult = 0;

  InstallRun() {
    state.folders.source = box.Folder(L"src");
    box.Write(L"src\\a.txt", "A");
    state.list.title = L"Test";
    state.setupTitle = L"Test ";
    state.list.holder = L"APP\\";
    state.resultCode = L"99";
    state.list.commands = {L"Copy=a.txt"};
    ui.edit1 = box[L"inst\\app\\"];
    ui.drives = {box.Folder(L"r1"), box.Folder(L"r2")};
    box.Folder(L"r2\\VORNICK_SYS");
    ui.backupTicked = false;
  }
  std::wstring Install() const { return box[L"inst\\app\\"]; }
  void Go() {
    setup::RunInstall(state, ui, [this] {
      ++backups;
      return backupResult;
    });
  }
  std::wstring Texts() const {
    std::wstring all;
    for (const auto& m : ui.messages) all += m.text + L" | ";
    return all;
  }
};

// A complete interactive run: "00", the folders and macros as the run fixed them, "終了" and the
// final message, the log deleted.
TEST(DriverRun, InteractiveRunCompletes) {
  InstallRun r;
  r.state.list.pyxeSection = true;
  r.state.list.runtimeFlag = true;
  PyxeSettings pyxe(L"C:\\PYXE");
  r.state.folders.serverName = L"";
  r.ui.edit3 = L"typed srv";
  r.Go();
  ASSERT_EQ(r.state.resultCode, L"00") << text::ToAnsi(r.Texts());
  EXPECT_EQ(ReadBytes(r.Install() + L"a.txt"), "A");
  EXPECT_FALSE(Exists(r.Install() + L"Stagehand.log"));
  EXPECT_EQ(r.ui.cancelCaption, L"終了");
  ASSERT_EQ(r.ui.messages.size(), 1u);
  EXPECT_EQ(r.ui.messages[0].text, L"Test のセットアップを終了しました。");
  EXPECT_EQ(r.ui.messages[0].caption, L"Stagehand");
  EXPECT_EQ(r.ui.messages[0].flags, unsigned{MB_OK | MB_ICONEXCLAMATION});
  EXPECT_FALSE(r.ui.selectionVisible);

  const auto& m = r.state.macros;
  const std::wstring src = r.state.folders.source, inst = r.Install();
  EXPECT_EQ(m.values[setup::kDP], src.substr(0, src.size() - 1));
  EXPECT_EQ(m.values[setup::kD], L"D:");
  EXPECT_EQ(m.values[setup::kID], L"D:");
  EXPECT_EQ(m.values[setup::kI], inst.substr(0, inst.size() - 1));
  EXPECT_EQ(m.values[setup::kW], WindowsFolder());
  EXPECT_EQ(m.names[setup::kM], L"$M");
  EXPECT_EQ(m.values[setup::kM], L"C:\\PYXE");
  EXPECT_EQ(r.state.folders.pyxeFolder, L"C:\\PYXE\\");
  EXPECT_EQ(m.values[setup::kN], L"\\\\typed srv");
  EXPECT_EQ(m.values[setup::kTS], r.box[L"r2\\VORNICK_SYS"]);
  EXPECT_EQ(r.state.folders.dataFolder, r.box[L"r2\\VORNICK_SYS"]);
  EXPECT_EQ(r.state.folders.settingsFile, r.box[L"r2\\VORNICK_SYS\\Varnel.ini"]);
  EXPECT_FALSE(Exists(r.box[L"r1\\VORNICK_SYS"]));
  EXPECT_EQ(r.backups, 0);  // not ticked
}

// An automatic run shows nothing at all; a server name picked earlier wins over Edit3.
TEST(DriverRun, AutomaticRunIsSilent) {
  InstallRun r;
  r.state.driveArgument = L"D:\\";
  r.state.folders.serverName = L"picked";
  r.ui.edit3 = L"typed";
  r.Go();
  EXPECT_EQ(r.state.resultCode, L"00");
  EXPECT_TRUE(r.ui.messages.empty()) << text::ToAnsi(r.Texts());
  EXPECT_EQ(r.ui.cancelCaption, L"中止");
  EXPECT_EQ(r.state.macros.values[setup::kN], L"\\\\picked");
  EXPECT_FALSE(Exists(r.Install() + L"Stagehand.log"));
}

// The installed version against LASTVER and VER. A refusal changes nothing on disk.
TEST(DriverRun, VersionGateAndQuestion) {
  const std::string garbage("\x01\xff\xfe[\x00=\x80\x81\r\n[setup\r\nver\x1a=", 26);
  struct Case {
    const char* what;
    std::string record;  // bytes of Version.dat, empty: none
    std::wstring lastVer, ver;
    int answer;
    std::wstring result, message;
    unsigned flags;
  } cases[] = {
      {"LASTVER without record", "", L"5.10", L"5.20", IDOK, L"01",
       L"前回のバージョンがインストールされていません。インストールを中止します。", kStop},
      {"LASTVER above record", "[setup]\r\nver=5.0\r\n", L"5.10", L"", IDOK, L"01",
       L"前回のバージョンがインストールされていません。インストールを中止します。", kStop},
      {"garbage record", garbage, L"5.10", L"5.20", IDOK, L"01",
       L"前回のバージョンがインストールされていません。インストールを中止します。", kStop},
      {"same version, Cancel", "[setup]\r\nver=5.20\r\ndate=20250102\r\n", L"", L"5.20", IDCANCEL, L"01",
       L"5.20は2025年01月02日にインストール済みです。インストールを実行しますか？",
       MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2},
      {"newer record, short date, Cancel", "[setup]\r\nver=6\r\ndate=2025\r\n", L"", L"5.20", IDCANCEL, L"01",
       L"6は2025年月日にインストール済みです。インストールを実行しますか？", MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InstallRun r;
    r.box.Folder(L"inst\\app");
    if (!c.record.empty()) r.box.Write(L"inst\\app\\Version.dat", c.record);
    r.state.list.lastVer = c.lastVer;
    r.state.list.ver = c.ver;
    r.ui.answers = {c.answer};
    r.ui.backupTicked = true;
    r.ui.edit2 = r.box[L"bk\\"];
    r.Go();
    EXPECT_EQ(r.state.resultCode, c.result);
    ASSERT_EQ(r.ui.messages.size(), 1u) << text::ToAnsi(r.Texts());
    EXPECT_EQ(r.ui.messages[0].text, c.message);
    EXPECT_EQ(r.ui.messages[0].flags, c.flags);
    EXPECT_TRUE(r.ui.selectionVisible);
    EXPECT_EQ(r.backups, 0);
    EXPECT_FALSE(Exists(r.Install() + L"a.txt"));
    EXPECT_FALSE(Exists(r.Install() + L"Stagehand.log"));
  }
  // OK goes on with the installation.
  InstallRun r;
  r.box.Write(L"inst\\app\\Version.dat", "[setup]\r\nver=5.20\r\ndate=20250102\r\n");
  r.state.list.ver = L"5.20";
  r.ui.answers = {IDOK};
  r.state.driveArgument = L"D:\\";
  r.Go();
  EXPECT_EQ(r.state.resultCode, L"00");
  EXPECT_EQ(r.ui.messages.size(), 1u);
}

// The backup step runs only when ticked; its result decides whether the run goes on.
TEST(DriverRun, BackupOutcomes) {
  struct Case {
    const char* what;
    std::wstring edit2;
    int result;
    int backups;
    std::wstring code;
    bool selectionShown;
    std::wstring message;
  } cases[] = {
      {"empty backup folder", L"", 0, 0, L"99", true, L"退避先を指定してください。"},
      {"backup made", L"X:\\bk", 0, 1, L"00", false, L""},
      {"backup failed", L"X:\\bk", 10, 1, L"99", true, L""},
      {"backup folder missing", L"X:\\bk", 99, 1, L"99", false, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InstallRun r;
    r.state.driveArgument = L"D:\\";
    r.ui.backupTicked = true;
    r.ui.edit2 = c.edit2;
    r.backupResult = c.result;
    r.Go();
    EXPECT_EQ(r.backups, c.backups);
    EXPECT_EQ(r.state.resultCode, c.code);
    EXPECT_EQ(r.ui.selectionVisible, c.selectionShown);
    EXPECT_EQ(r.ui.LastMessage(), c.message);
    EXPECT_EQ(Exists(r.Install()), c.code == L"00");
  }
  // Without a connected backup a ticked backup is refused.
  InstallRun r;
  r.ui.backupTicked = true;
  r.ui.edit2 = L"X:\\bk";
  setup::RunInstall(r.state, r.ui, setup::BackupStep{});
  EXPECT_EQ(r.state.resultCode, L"99");
  EXPECT_EQ(r.ui.LastMessage(), L"退避処理に失敗しました。");
  EXPECT_FALSE(Exists(r.Install()));
}

// Data folder: the first drive of the list that has VORNICK_SYS; its settings give "$KL" and
// "$CH", also when they decode to nothing useful.
TEST(DriverRun, DataFolderAndCurrentEntries) {
  InstallRun r;
  r.state.driveArgument = L"D:\\";
  r.box.Folder(L"r1\\VORNICK_SYS");
  const std::wstring ini = r.box[L"r1\\VORNICK_SYS\\Varnel.ini"];
  profile::WriteProfileText(ini, L"Button1", L"a", scrambler::EncodeValue(L"Q:\\old"));
  profile::WriteProfileText(ini, L"Button1", L"b", scrambler::EncodeValue(L"/p:D:\\"));
  profile::WriteProfileText(ini, L"Button7", L"1", L"\x01\x02\x03 garbage");
  r.Go();
  EXPECT_EQ(r.state.resultCode, L"00");
  EXPECT_EQ(r.state.folders.dataFolder, r.box[L"r1\\VORNICK_SYS"]);
  EXPECT_EQ(r.state.macros.values[setup::kKL], L"D:");
  EXPECT_LE(r.state.macros.values[setup::kCH].size(), 2u);
}

// Folders that cannot be created end the run with their message; nothing else is created.
TEST(DriverRun, RefusedFolders) {
  {
    SCOPED_TRACE("install folder level blocked by a file");
    InstallRun r;
    r.box.Write(L"inst\\app", "a file where a folder should be");
    r.ui.edit1 = r.box[L"inst\\app\\sub\\"];
    r.Go();
    EXPECT_EQ(r.state.resultCode, L"99");
    ASSERT_FALSE(r.ui.messages.empty());
    EXPECT_EQ(r.ui.messages[0].text, L"ホルダ" + r.box[L"inst\\app\\"] + L"を作成できません。");
    EXPECT_EQ(r.ui.messages[0].flags, kStop);
    EXPECT_EQ(r.state.pendingMessage, r.ui.messages[0].text);
    EXPECT_TRUE(r.ui.selectionVisible);
  }
  {
    SCOPED_TRACE("install folder levels created, the name after the last backslash is not a folder");
    InstallRun r;
    r.state.driveArgument = L"D:\\";
    r.ui.edit1 = r.box[L"inst\\x\\y\\pre"];
    r.Go();
    EXPECT_EQ(r.state.resultCode, L"00");
    EXPECT_TRUE(Exists(r.box[L"inst\\x\\y"]));
    EXPECT_FALSE(Exists(r.box[L"inst\\x\\y\\pre"]));
    EXPECT_EQ(ReadBytes(r.box[L"inst\\x\\y\\prea.txt"]), "A");
  }
  struct Case {
    const char* what;
    std::wstring edit1;
    std::wstring message;
  } cases[] = {
      // No drive in the list has the data folder and the install drive does not exist.
      {"data folder on a missing drive", L"Q:\\APP\\", L"Q:\\VORNICK_SYSの作成に失敗しました。"},
      // A relative install folder has no drive to hold the data folder.
      {"install folder without a drive", L"APP\\", L"\\VORNICK_SYSの作成に失敗しました。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InstallRun r;
    r.ui.drives = {r.box.Folder(L"r1")};
    r.ui.edit1 = c.edit1;
    r.Go();
    EXPECT_EQ(r.state.resultCode, L"99");
    EXPECT_EQ(r.ui.LastMessage(), c.message);
    EXPECT_FALSE(Exists(L"APP"));
  }
}

// Refusals before anything changes: the PYXE settings file without ProgramPath, a failed check.
TEST(DriverRun, RefusedBeforeAnyChange) {
  {
    SCOPED_TRACE("no ProgramPath");
    InstallRun r;
    r.state.list.pyxeSection = true;
    r.state.list.runtimeFlag = true;
    PyxeSettings pyxe(L"");
    r.Go();
    EXPECT_EQ(r.state.resultCode, L"99");
    EXPECT_EQ(r.Texts(), L"ＰＹＸＥのパスを取得出来ません。WpyxeRun.ini | ");
    EXPECT_EQ(r.ui.messages[0].flags, kStop);
  }
  {
    SCOPED_TRACE("a check fails");
    InstallRun r;
    r.state.list.commands = {L"HolderCheck=Y", L"Copy=a.txt"};
    r.Go();
    EXPECT_EQ(r.state.resultCode, L"99");
    EXPECT_EQ(r.Texts(), L"インストール先 " + r.Install() + L" が存在しません。 | ");
    EXPECT_TRUE(r.ui.selectionVisible);
    EXPECT_FALSE(r.ui.statusVisible);
  }
  // Neither reached the install folder.
  InstallRun r;
  EXPECT_FALSE(Exists(r.Install()));
}

// A failing command: its text (or the system's text when it has none), then the failure message;
// the log stays with the error as its last line. "$M" stays as written without [PYXE].
TEST(DriverRun, FailingCommandKeepsTheLog) {
  struct Case {
    const char* what;
    std::wstring command;
    std::wstring firstMessage;  // empty: the system's text for the missing file
  } cases[] = {
      {"no text of its own", L"Delete=none.txt", L""},
      {"macro-form copy of $M", L"Copy=$M\\x.txt,$I\\x.txt", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InstallRun r;
    r.state.list.commands = {L"Copy=a.txt", c.command};
    r.Go();
    EXPECT_EQ(r.state.resultCode, L"99");
    ASSERT_EQ(r.ui.messages.size(), 2u) << text::ToAnsi(r.Texts());
    const std::wstring shown = r.ui.messages[0].text;
    EXPECT_FALSE(shown.empty());
    EXPECT_EQ(r.ui.messages[1].text, L"Test のセットアップに失敗しました。");
    EXPECT_EQ(r.ui.messages[1].flags, kStop);
    const std::wstring inst = r.Install();
    const std::string log = ReadBytes(inst + L"Stagehand.log");
    const std::wstring expanded =
        c.command == L"Delete=none.txt" ? c.command : L"Copy=$M\\x.txt," + inst.substr(0, inst.size() - 1) + L"\\x.txt";
    EXPECT_EQ(log, text::ToAnsi(L"インストール先：" + inst + L"\r\nCopy=a.txt\r\n" + expanded + L"\r\n" + shown + L"\r\n"));
  }
  // The system's text is the one for the failure itself.
  InstallRun r;
  r.state.list.commands = {L"Delete=none.txt"};
  r.Go();
  wchar_t* raw = nullptr;
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 ERROR_FILE_NOT_FOUND, 0, reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
  std::wstring expected = raw ? raw : L"";
  LocalFree(raw);
  while (!expected.empty() && (expected.back() == L'\n' || expected.back() == L'\r')) expected.pop_back();
  ASSERT_FALSE(r.ui.messages.empty());
  EXPECT_EQ(r.ui.messages[0].text, expected);
}

// Sharing is asked only with SERVER=Y; Wine's NetShareAdd answers "not supported", which gives the
// failure message while the result stays "00".
TEST(DriverRun, ShareFailureKeepsTheResult) {
  InstallRun r;
  r.state.driveArgument = L"D:\\";
  r.state.list.serverFlag = true;
  r.Go();
  EXPECT_EQ(r.state.resultCode, L"00");
  const std::wstring inst = r.Install();
  EXPECT_EQ(r.Texts(), inst.substr(0, inst.size() - 1) + L"の共有設定に失敗しました。 | ");
}

}  // namespace

namespace {

// An operator whose box throws, as a failing allocation inside a step would.
class ThrowingOperator : public fakes::FakeOperator {
 public:
  int Message(const std::wstring& text, const std::wstring& caption, unsigned flags) override {
    if (text == L"throw") throw std::runtime_error("vector::_M_realloc_insert");
    return FakeOperator::Message(text, caption, flags);
  }
};

}  // namespace

// An exception escaping a command leaves the form to show the Japanese text alone; the program's
// own detail is the install log's last line, and the log stays.
TEST(DriverRun, EscapedErrorDetailGoesToTheLog) {
  InstallRun r;
  ThrowingOperator ui;
  ui.edit1 = r.ui.edit1;
  ui.drives = r.ui.drives;
  ui.backupTicked = false;
  r.state.list.commands = {L"Copy=a.txt", L"Pause=throw"};
  EXPECT_THROW(setup::RunInstall(r.state, ui, [] { return 0; }), std::runtime_error);
  const std::string log = ReadBytes(r.Install() + L"Stagehand.log");
  EXPECT_EQ(log, text::ToAnsi(L"インストール先：" + r.Install() + L"\r\nCopy=a.txt\r\nPause=throw\r\n" +
                              L"予期しないエラーが発生したため、セットアップを中止します。（vector::_M_realloc_insert）\r\n"));
}
