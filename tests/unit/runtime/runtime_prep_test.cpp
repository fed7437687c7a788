// PrepareRuntime and CopyProjectFile with real files in sandbox folders.
#include "setup/commands/runtime_prep.h"

#include <gtest/gtest.h>

#include "common/error_text.h"
#include "common/profile.h"
#include "common/scrambler.h"
#include "common/text.h"
#include "setup/control/install_driver.h"
#include "setup/commands/macros.h"
#include "fake_operator.h"
#include "tests/support/small_drive.h"
#include "tests/unit/commands/sandbox.h"

namespace {

using cmdtest::Exists;
using cmdtest::ReadBytes;
using cmdtest::Sandbox;

setup::MacroTable Macros() {
  setup::MacroTable m;
  m.names[setup::kM] = L"$M";
  m.values = {L"E:\\SETUP", L"E:", L"C:", L"C:\\APP", L"C:\\WIN\\SYS", L"C:\\WIN", L"C:\\PYXE",
              L"\\\\SRV", L"K:", L"H:", L"C:\\VORNICK_SYS"};
  return m;
}

// Lines of macro sections get all eleven macros; every other line is copied byte for byte; every
// line ends with CR LF, also the last one and LF-only lines.
TEST(RuntimeProjectCopy, RewritesOnlyMacroSections) {
  const std::string longValue(200000, 'x');
  const std::string sjis = text::ToAnsi(L"名前=$I\\データ");
  struct Case {
    const char* what;
    std::string source, expected;
  } cases[] = {
      {"[MDB] rewritten, [OTHER] not", "[MDB]\r\nA=$I\\a.mdb\r\n[OTHER]\r\nA=$I\\a.mdb\r\n",
       "[MDB]\r\nA=C:\\APP\\a.mdb\r\n[OTHER]\r\nA=$I\\a.mdb\r\n"},
      {"lines before any header stay", "A=$I\r\n[FUNCTION]\r\nB=$I\r\n", "A=$I\r\n[FUNCTION]\r\nB=C:\\APP\r\n"},
      {"all eleven in order, any case",
       "[MEXPATH]\r\n$dp|$D|$ID|$i|$WS|$W|$M|$N|$KL|$CH|$TS\r\n",
       "[MEXPATH]\r\nE:\\SETUP|E:|C:|C:\\APP|C:\\WIN\\SYS|C:\\WIN|C:\\PYXE|\\\\SRV|K:|H:|C:\\VORNICK_SYS\r\n"},
      {"lower-case header starts, the header line is expanded too", "[mdb] $I\r\nA=$I\r\n",
       "[mdb] C:\\APP\r\nA=C:\\APP\r\n"},
      {"[MDBX] is no macro header and ends the section", "[MDB]\r\nA=$I\r\n[MDBX]\r\nB=$I\r\n",
       "[MDB]\r\nA=C:\\APP\r\n[MDBX]\r\nB=$I\r\n"},
      {"one section follows another", "[MDB]\nA=$I\n[FUNCTION]\nB=$D\n", "[MDB]\r\nA=C:\\APP\r\n[FUNCTION]\r\nB=E:\r\n"},
      {"last line without a break", "[MDB]\r\nA=$TS", "[MDB]\r\nA=C:\\VORNICK_SYS\r\n"},
      {"empty file", "", ""},
      {"empty lines kept", "\r\n\r\n[MDB]\r\n\r\n", "\r\n\r\n[MDB]\r\n\r\n"},
      {"very long line in a section", "[MDB]\r\n" + longValue + "$I" + longValue,
       "[MDB]\r\n" + longValue + "C:\\APP" + longValue + "\r\n"},
      {"Shift-JIS text converted both ways", "[MDB]\r\n" + sjis + "\r\n",
       "[MDB]\r\n" + text::ToAnsi(L"名前=C:\\APP\\データ") + "\r\n"},
  };
  Sandbox box;
  const setup::MacroTable macros = Macros();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring src = box.Write(L"in.prj", c.source);
    const std::wstring dst = box[L"out.prj"];
    box.Write(L"out.prj", "old content that must go away entirely");
    fakes::FakeOperator ui;
    std::wstring pending;
    ASSERT_TRUE(runtimeprep::CopyProjectFile(src, dst, macros, ui, pending));
    EXPECT_EQ(ReadBytes(dst), c.expected);
    EXPECT_EQ(pending, L"");
    ASSERT_EQ(ui.statuses.size(), 1u);
    EXPECT_EQ(ui.statuses[0], std::make_pair(int{setup::kStatusCopyFile}, dst + L" （ＰＲＪ複写）"));
    EXPECT_FALSE(ui.animationRunning);
  }
}

// A failing copy names the file that failed and leaves a missing source's destination alone.
TEST(RuntimeProjectCopy, FailuresNameTheFile) {
  Sandbox box;
  const std::wstring src = box.Write(L"in.prj", "[MDB]\r\n");
  const std::wstring kept = box.Write(L"kept.prj", "keep");
  struct Case {
    const char* what;
    std::wstring source, destination, message;
  } cases[] = {
      {"missing source", box[L"none.prj"], kept, L"(" + box[L"none.prj"] + L")ファイルが見つかりません。"},
      {"destination folder missing", src, box[L"no\\out.prj"], L"(" + box[L"no\\out.prj"] + L")ファイル名が無効です。"},
      {"destination is the source", src, src, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fakes::FakeOperator ui;
    std::wstring pending;
    EXPECT_FALSE(runtimeprep::CopyProjectFile(c.source, c.destination, Macros(), ui, pending));
    if (!c.message.empty()) EXPECT_EQ(pending, c.message);
    else EXPECT_NE(pending.find(L"(" + src + L")"), std::wstring::npos) << text::ToAnsi(pending);
    EXPECT_FALSE(ui.animationRunning);
  }
  EXPECT_EQ(ReadBytes(kept), "keep");
  EXPECT_EQ(ReadBytes(src), "[MDB]\r\n");
}

// A PrepareRuntime run with an open install log in a sandbox install folder.
struct Runtime {
  Sandbox box;
  setup::SetupList list;
  setup::RunFolders folders;
  setup::MacroTable macros = Macros();
  installlog::LogFile log;
  fakes::FakeOperator ui;
  std::wstring pending;

  Runtime() {
    folders.install = box.Folder(L"inst");
    folders.pyxeFolder = L"C:\\PYXE\\";
    list.pyxeSection = true;
    macros.values[setup::kDP] = box[L"src"];
    macros.values[setup::kI] = box[L"inst"];
    EXPECT_TRUE(installlog::InstallLog(log, installlog::kLogOpen, L"", folders.install, pending));
  }
  bool Run() {
    runtimeprep::RuntimeContext context{list, folders, macros, log, ui, pending};
    return runtimeprep::PrepareRuntime(context);
  }
  std::string Log() {
    installlog::InstallLog(log, installlog::kLogClose, L"", folders.install, pending);
    return ReadBytes(folders.install + L"Stagehand.log");
  }
};

TEST(RuntimePrepare, WithoutPyxeSectionDoesNothing) {
  Runtime r;
  r.list.pyxeSection = false;
  r.list.projectCopies = {L"$DP\\none.prj,$I\\x.prj"};
  r.list.execPyxe = L"no-such-program.exe";
  EXPECT_TRUE(r.Run());
  EXPECT_TRUE(r.ui.statuses.empty());
  EXPECT_EQ(r.Log(), "");
}

// Entries get the eight macros up to "$N" ("$KL", "$CH", "$TS" stay), are logged, copied in order
// up to the first empty one; EXECPYXE= is expanded, logged and run in the current folder as it is.
TEST(RuntimePrepare, CopiesLogsAndRunsInOrder) {
  Runtime r;
  r.box.Write(L"src\\a.prj", "[MDB]\r\nP=$I\r\n");
  r.box.Write(L"src\\b.prj", "B\r\n");
  const std::wstring work = r.box.Folder(L"work");
  r.list.projectCopies = {L"$dp\\a.prj,$I\\a$KL$CH$TS.prj", L"$DP\\b.prj,$I\\b.prj", L"", L"$DP\\none.prj,$I\\c.prj"};
  r.list.execPyxe = L"cmd.exe /c cd > $I\\cwd.txt";
  wchar_t before[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, before);
  ASSERT_TRUE(SetCurrentDirectoryW(work.c_str()));
  const bool ok = r.Run();
  SetCurrentDirectoryW(before);
  ASSERT_TRUE(ok) << text::ToAnsi(r.pending);

  const std::wstring inst = r.box[L"inst"];
  EXPECT_EQ(ReadBytes(inst + L"\\a$KL$CH$TS.prj"), "[MDB]\r\nP=" + text::ToAnsi(inst) + "\r\n");
  EXPECT_EQ(ReadBytes(inst + L"\\b.prj"), "B\r\n");
  EXPECT_FALSE(Exists(inst + L"\\c.prj"));
  // cmd prints the folder it was started in.
  EXPECT_EQ(text::Trim(text::FromAnsi(ReadBytes(inst + L"\\cwd.txt"))), text::Trim(work.substr(0, work.size() - 1)));
  const std::string src = text::ToAnsi(r.box[L"src"]), i = text::ToAnsi(inst);
  EXPECT_EQ(r.Log(), "PYXE=C:\\PYXE\\\r\nPrjCpy=" + src + "\\a.prj," + i + "\\a$KL$CH$TS.prj\r\nPrjCpy=" + src +
                         "\\b.prj," + i + "\\b.prj\r\ncmd.exe /c cd > " + i + "\\cwd.txt\r\n");
  ASSERT_FALSE(r.ui.statuses.empty());
  EXPECT_EQ(r.ui.statuses[0], std::make_pair(int{setup::kStatusFindComputer}, std::wstring(L"ＰＹＸＥの環境設定")));
  EXPECT_FALSE(r.ui.statusVisible);
}

// A failed project copy logs its detailed text; the pending message names the destination. An
// entry without "," is a failed copy too; a program that cannot start fails the preparation.
TEST(RuntimePrepare, FailuresStopTheRun) {
  struct Case {
    const char* what;
    std::vector<std::wstring> copies;
    std::wstring exec;
    std::wstring logTail;  // last log line (before CR LF), macros expanded
    std::wstring pending;
  } cases[] = {
      {"missing source", {L"$DP\\none.prj,$I\\x.prj", L"$DP\\a.prj,$I\\a.prj"}, L"",
       L"($DP\\none.prj)ファイルが見つかりません。", L"ＰＲＪファイルの複写に失敗しました。$I\\x.prj"},
      {"entry without a comma", {L"$DP\\a.prj"}, L"", L"($DP\\a.prj)ファイル名が無効です。",
       L"ＰＲＪファイルの複写に失敗しました。$DP\\a.prj"},
      {"program cannot start", {}, L"$I\\no-such-program.exe", L"$I\\no-such-program.exe",
       L"プログラム$I\\no-such-program.exeを実行できません。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Runtime r;
    r.box.Write(L"src\\a.prj", "A\r\n");
    r.list.projectCopies = c.copies;
    r.list.execPyxe = c.exec;
    EXPECT_FALSE(r.Run());
    auto expand = [&](std::wstring s) {
      s = commands::ReplaceMacro(s, L"$DP", r.macros.values[setup::kDP]);
      return commands::ReplaceMacro(s, L"$I", r.macros.values[setup::kI]);
    };
    EXPECT_EQ(r.pending, expand(c.pending));
    const std::string log = r.Log();
    const std::string tail = text::ToAnsi(expand(c.logTail)) + "\r\n";
    ASSERT_GE(log.size(), tail.size());
    EXPECT_EQ(log.substr(log.size() - tail.size()), tail) << log;
    EXPECT_FALSE(Exists(r.box[L"inst\\a.prj"]));
  }
}

// A whole run through the install driver with a [PYXE] section: Wpyxe.ini in the Windows folder
// (removed again), the source folder src\, the install folder inst\ and a drive list whose second
// "root" r1\ holds VORNICK_SYS.
struct WholeRun {
  Sandbox box;
  setup::SetupState state;
  fakes::FakeOperator ui;
  std::wstring pyxeSettings;

  WholeRun() {
    wchar_t windows[MAX_PATH];
    pyxeSettings = std::wstring(windows, GetWindowsDirectoryW(windows, MAX_PATH)) + L"\\Wpyxe.ini";
    EXPECT_TRUE(profile::WriteProfileText(pyxeSettings, L"PYXEV6", L"ProgramPath", L"C:\\PYXE"));
    state.folders.source = box.Folder(L"src");
    box.Folder(L"r1\\VORNICK_SYS");
    state.list.title = L"Test";
    state.setupTitle = L"Test ";
    state.list.holder = L"APP\\";
    state.resultCode = L"99";
    state.list.pyxeSection = true;
    ui.edit1 = box[L"inst\\"];
    ui.drives = {box.Folder(L"r0"), box[L"r1\\"]};
    ui.backupTicked = false;
  }
  ~WholeRun() { DeleteFileW(pyxeSettings.c_str()); }
  void Go() {
    setup::RunInstall(state, ui, [] { return 0; });
  }
};

// In a project file "$KL" is the drive of the current (greatest) entry of "Button1" and "$CH" that
// of "Button7", both read from the settings file in VORNICK_SYS. Key names sort ordinally: "9" is
// greater than "10".
TEST(RuntimeWholeRun, ProjectFileGetsTheCurrentEntriesOfButton1AndButton7) {
  WholeRun r;
  const std::wstring ini = r.box[L"r1\\VORNICK_SYS\\Varnel.ini"];
  const struct {
    const wchar_t *section, *key, *value;
  } entries[] = {
      {L"Button1", L"1", L"/P:K:\\old"}, {L"Button1", L"2", L"/p:L:\\cur"},
      {L"Button7", L"9", L"/P:H:\\cur"}, {L"Button7", L"10", L"/P:M:\\old"},
      {L"Button2", L"99", L"/P:Q:\\other"},
  };
  for (const auto& e : entries)
    ASSERT_TRUE(profile::WriteProfileText(ini, e.section, e.key, scrambler::EncodeValue(e.value)));
  r.box.Write(L"src\\p.prj", "[MDB]\r\nKL=$KL\r\nCH=$ch\r\n[OTHER]\r\nCH=$CH\r\n");
  r.state.list.projectCopies = {L"$DP\\p.prj,$I\\p.prj"};
  r.Go();
  ASSERT_EQ(r.state.resultCode, L"00") << text::ToAnsi(r.ui.LastMessage());
  EXPECT_EQ(ReadBytes(r.box[L"inst\\p.prj"]), "[MDB]\r\nKL=L:\r\nCH=H:\r\n[OTHER]\r\nCH=$CH\r\n");
}

// A full disk under a Copy command or a project copy ends the whole run with "99" and the
// command's message in an error box and as the log's last line; the old destination stays.
TEST(RuntimeWholeRun, DiskFullEndsTheRunAndKeepsTheOldFile) {
  VARNEL_REQUIRE_SMALL_DRIVE();
  struct Case {
    const char* what;
    bool projectCopy;
  } cases[] = {{"Copy command", false}, {"project copy", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WholeRun r;
    r.box.Write(L"src\\big.dat", std::string(1u << 20, 'n'));
    std::string project = "[MDB]\r\n";
    while (project.size() < (1u << 20)) project += "Path=$I\\data\r\n";
    r.box.Write(L"src\\big.prj", project);
    Sandbox onS(L"S:\\");
    const std::wstring destination = onS.Write(L"old.dat", "old");
    ASSERT_NO_FATAL_FAILURE(cmdtest::FillDrive(onS[L"filler.bin"]));
    std::wstring message;
    if (c.projectCopy) {
      r.state.list.projectCopies = {L"$DP\\big.prj," + destination};
      message = L"ＰＲＪファイルの複写に失敗しました。" + destination;
    } else {
      r.state.list.commands = {L"Copy=$DP\\big.dat," + destination};
      message = errtext::SystemMessage(ERROR_DISK_FULL, 256);
    }
    r.Go();
    DeleteFileW(onS[L"filler.bin"].c_str());
    EXPECT_EQ(r.state.resultCode, L"99");
    bool shown = false;
    for (const auto& m : r.ui.messages) shown = shown || m.text == message;
    EXPECT_TRUE(shown) << "the error box did not show the command's message";
    const std::string log = ReadBytes(r.box[L"inst\\Stagehand.log"]);
    const std::string tail = text::ToAnsi(message) + "\r\n";
    ASSERT_GE(log.size(), tail.size());
    EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
    EXPECT_EQ(ReadBytes(destination), "old");
    EXPECT_EQ(cmdtest::Names(onS.Root()), std::vector<std::wstring>{L"old.dat"});
  }
}

}  // namespace
