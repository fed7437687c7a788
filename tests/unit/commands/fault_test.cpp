// Writes that fail halfway: a full disk (the harness's 4 MB drive S:), a read-only and a locked
// destination, a started program that crashes. Each keeps the command's message and outcome,
// leaves what was on disk as it was and leaves no temporary file behind.
#include <gtest/gtest.h>

#include <functional>

#include "common/error_text.h"
#include "common/text.h"
#include "fake_operator.h"
#include "sandbox.h"
#include "setup/commands/file_ops.h"
#include "setup/commands/interpreter.h"
#include "setup/commands/runtime_prep.h"
#include "tests/support/small_drive.h"

namespace {

using cmdtest::Names;
using cmdtest::ReadBytes;
using cmdtest::Sandbox;

std::string Narrow(const std::wstring& s) { return text::ToAnsi(s); }

// The text the copy mode gives for a system error.
std::wstring CopyModeText(DWORD error, const std::wstring& source, const std::wstring& destination) {
  const std::wstring system = errtext::SystemMessage(error, 256);
  return system.empty() ? source + L" -> " + destination + L" ファイルの複写に失敗しました。" : system;
}

// One command entry run through the interpreter, with its log in a folder of its own on D:.
struct CommandRun {
  Sandbox box;
  setup::RunFolders folders;
  setup::MacroTable macros;
  fakes::FakeOperator ui;
  std::wstring pending;

  CommandRun() {
    folders.source = box.Folder(L"src");
    folders.install = box.Folder(L"inst");
    folders.settingsFile = box[L"Varnel.ini"];
    macros.values[setup::kDP] = folders.source.substr(0, folders.source.size() - 1);
    macros.values[setup::kI] = folders.install.substr(0, folders.install.size() - 1);
  }
  bool Run(const std::wstring& entry) {
    installlog::LogFile log;
    std::wstring ignored;
    EXPECT_TRUE(installlog::InstallLog(log, installlog::kLogOpen, L"", folders.install, ignored));
    const std::vector<std::wstring> entries = {entry};
    commands::CommandContext context{entries, folders, macros, true, log, ui, pending};
    return commands::RunCommands(context);
  }
};

// A full disk during Copy onto an existing file, CopyA (with and without an end-of-file mark) and
// the project-file copy: the operation fails with its message, the destination keeps its bytes
// and no temporary file stays beside it.
TEST(FaultDiskFull, FailedWritesLeaveTheDestination) {
  VARNEL_REQUIRE_SMALL_DRIVE();
  struct Case {
    const char* what;
    std::string before;
    // Runs the operation onto destination; returns its result and pending message.
    std::function<bool(CommandRun&, const std::wstring& destination)> run;
    std::function<std::wstring(CommandRun&, const std::wstring& destination)> message;
  } cases[] = {
      {"Copy onto an existing file", "old content\r\n",
       [](CommandRun& r, const std::wstring& d) { return r.Run(L"Copy=$DP\\big.dat," + d); },
       [](CommandRun& r, const std::wstring& d) {
         return CopyModeText(ERROR_DISK_FULL, r.folders.source + L"big.dat", d);
       }},
      {"CopyA onto a file ending with the mark", std::string("abc\x1A"),
       [](CommandRun& r, const std::wstring& d) { return r.Run(L"CopyA=$DP\\big.dat," + d); },
       [](CommandRun&, const std::wstring& d) { return L"(" + d + L")ディスクに空き容量がありません。"; }},
      {"CopyA onto a file without the mark", "abc",
       [](CommandRun& r, const std::wstring& d) { return r.Run(L"CopyA=$DP\\big.dat," + d); },
       [](CommandRun&, const std::wstring& d) { return L"(" + d + L")ディスクに空き容量がありません。"; }},
      {"project-file copy", "[MDB]\r\nold=1\r\n",
       [](CommandRun& r, const std::wstring& d) {
         return runtimeprep::CopyProjectFile(r.folders.source + L"big.prj", d, r.macros, r.ui, r.pending);
       },
       [](CommandRun&, const std::wstring& d) { return L"(" + d + L")ディスクに空き容量がありません。"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CommandRun r;
    r.box.Write(L"src\\big.dat", std::string(1u << 20, 'n'));
    std::string project = "[MDB]\r\n";
    while (project.size() < (1u << 20)) project += "Path=$I\\data\\file.mdb\r\n";
    r.box.Write(L"src\\big.prj", project);
    Sandbox onS(L"S:\\");
    const std::wstring destination = onS.Write(L"dst.dat", c.before);
    ASSERT_NO_FATAL_FAILURE(cmdtest::FillDrive(onS[L"filler.bin"]));

    EXPECT_FALSE(c.run(r, destination));
    EXPECT_EQ(r.pending, c.message(r, destination)) << Narrow(r.pending);
    const std::string after = ReadBytes(destination);
    EXPECT_TRUE(after == c.before) << "the destination changed: " << after.size() << " bytes, starting "
                                   << after.substr(0, 16);
    EXPECT_EQ(Names(onS.Root()), (std::vector<std::wstring>{L"dst.dat", L"filler.bin"}));
    EXPECT_FALSE(r.ui.animationRunning);
  }
}

// With room again the same copies replace or extend the destination: the failure above was the
// disk, not the way the copy is made.
TEST(FaultDiskFull, WithRoomTheSameCopiesComplete) {
  VARNEL_REQUIRE_SMALL_DRIVE();
  CommandRun r;
  r.box.Write(L"src\\mid.dat", std::string(1u << 20, 'n'));
  Sandbox onS(L"S:\\");
  const std::wstring copied = onS.Write(L"copied.dat", "old");
  const std::wstring appended = onS.Write(L"appended.dat", std::string("abc\x1A"));
  ASSERT_TRUE(r.Run(L"Copy=$DP\\mid.dat," + copied)) << Narrow(r.pending);
  ASSERT_TRUE(r.Run(L"CopyA=$DP\\mid.dat," + appended)) << Narrow(r.pending);
  EXPECT_EQ(ReadBytes(copied), std::string(1u << 20, 'n'));
  EXPECT_EQ(ReadBytes(appended), "abc" + std::string(1u << 20, 'n'));
  EXPECT_EQ(Names(onS.Root()), (std::vector<std::wstring>{L"appended.dat", L"copied.dat"}));
}

// The install log on a full disk: the entry whose line cannot be written does not run, the run
// stops with the log's text, and the lines written before stay.
TEST(FaultDiskFull, LogThatCannotBeWrittenStopsBeforeTheEntry) {
  VARNEL_REQUIRE_SMALL_DRIVE();
  CommandRun r;
  Sandbox onS(L"S:\\");
  r.folders.install = onS.Root();
  installlog::LogFile log;
  ASSERT_TRUE(installlog::InstallLog(log, installlog::kLogOpen, L"", r.folders.install, r.pending));
  ASSERT_TRUE(installlog::InstallLog(log, installlog::kLogWrite, L"first", r.folders.install, r.pending));
  ASSERT_NO_FATAL_FAILURE(cmdtest::FillDrive(onS[L"filler.bin"]));
  // A line longer than what the log's last block still holds.
  const std::vector<std::wstring> entries = {L"Pause=" + std::wstring(9000, L'x')};
  commands::CommandContext context{entries, r.folders, r.macros, true, log, r.ui, r.pending};
  EXPECT_FALSE(commands::RunCommands(context));
  EXPECT_EQ(r.pending, L"ログファイルエラー:ディスクに空き容量がありあません。");
  EXPECT_TRUE(r.ui.messages.empty()) << "the Pause ran although its line was not logged";
  EXPECT_TRUE(log.IsOpen());
  DeleteFileW(onS[L"filler.bin"].c_str());
  installlog::InstallLog(log, installlog::kLogClose, L"", r.folders.install, r.pending);
  EXPECT_EQ(ReadBytes(onS[L"Stagehand.log"]).substr(0, 7), "first\r\n");
}

// A destination that cannot be replaced (read-only, or held open by another program) fails Copy,
// CopyA and the project copy before anything is written: the message names the reason, the
// destination keeps its bytes, nothing else appears beside it.
TEST(FaultRefusedDestination, StaysAsItWas) {
  CommandRun r;
  r.box.Write(L"src\\new.dat", "new bytes");
  r.box.Write(L"src\\new.prj", "[MDB]\r\nA=$I\r\n");
  const std::wstring out = r.box.Folder(L"out");
  enum class Hold { kReadOnly, kLocked };
  struct Case {
    const char* what;
    Hold hold;
    std::wstring entry;  // empty: the project copy
    std::function<std::wstring(const std::wstring& destination)> message;
  } cases[] = {
      {"Copy onto a read-only file", Hold::kReadOnly, L"Copy=$DP\\new.dat,",
       [&](const std::wstring& d) { return CopyModeText(ERROR_ACCESS_DENIED, r.folders.source + L"new.dat", d); }},
      {"Copy onto a locked file", Hold::kLocked, L"Copy=$DP\\new.dat,",
       [&](const std::wstring& d) { return CopyModeText(ERROR_SHARING_VIOLATION, r.folders.source + L"new.dat", d); }},
      {"CopyA onto a read-only file", Hold::kReadOnly, L"CopyA=$DP\\new.dat,",
       [](const std::wstring& d) { return L"(" + d + L")アクセスできません。"; }},
      {"CopyA onto a locked file", Hold::kLocked, L"CopyA=$DP\\new.dat,",
       [](const std::wstring& d) { return errtext::CopyErrorMessage(ERROR_SHARING_VIOLATION, d); }},
      {"project copy onto a read-only file", Hold::kReadOnly, L"",
       [](const std::wstring& d) { return L"(" + d + L")アクセスできません。"; }},
      {"project copy onto a locked file", Hold::kLocked, L"",
       [](const std::wstring& d) { return errtext::CopyErrorMessage(ERROR_SHARING_VIOLATION, d, 513); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring destination = r.box.Write(L"out\\dst.dat", std::string("kept\x1A"));
    HANDLE held = INVALID_HANDLE_VALUE;
    if (c.hold == Hold::kReadOnly) {
      SetFileAttributesW(destination.c_str(), FILE_ATTRIBUTE_READONLY);
    } else {
      held = CreateFileW(destination.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
    }
    r.pending.clear();
    const bool ok = c.entry.empty()
                        ? runtimeprep::CopyProjectFile(r.folders.source + L"new.prj", destination, r.macros, r.ui,
                                                       r.pending)
                        : r.Run(c.entry + destination);
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    SetFileAttributesW(destination.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_FALSE(ok);
    EXPECT_EQ(r.pending, c.message(destination)) << Narrow(r.pending);
    EXPECT_EQ(ReadBytes(destination), std::string("kept\x1A"));
    EXPECT_EQ(Names(out), std::vector<std::wstring>{L"dst.dat"});
  }
}

// A program started by Exec that crashes still counts as started: the run goes on with the next
// entry and does not hang. The same program with the same arguments, run here, ends through the
// access violation: the run's program did crash.
TEST(FaultExec, ProgramThatCrashesCountsAsStarted) {
  CommandRun r;
  r.box.Write(L"src\\a.dat", "A");
  ASSERT_TRUE(CopyFileW((cmdtest::ProgramFolder() + L"commands_child.exe").c_str(),
                        (r.folders.install + L"child.exe").c_str(), FALSE));
  EXPECT_EQ(static_cast<DWORD>(testfiles::RunProgram(r.folders.install + L"child.exe",
                                                     L"\"" + r.folders.install + L"control.txt\" 0 crash", 60000)),
            static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION))
      << "the program does not crash";
  wchar_t saved[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, saved);
  installlog::LogFile log;
  ASSERT_TRUE(installlog::InstallLog(log, installlog::kLogOpen, L"", r.folders.install, r.pending));
  const std::vector<std::wstring> entries = {L"Exec=child.exe report.txt 0 crash", L"Copy=a.dat"};
  commands::CommandContext context{entries, r.folders, r.macros, true, log, r.ui, r.pending};
  const bool ok = commands::RunCommands(context);
  SetCurrentDirectoryW(saved);
  EXPECT_TRUE(ok) << Narrow(r.pending);
  EXPECT_NE(ReadBytes(r.folders.install + L"report.txt"), "<missing>") << "the program did not run";
  EXPECT_EQ(ReadBytes(r.folders.install + L"a.dat"), "A");
  EXPECT_TRUE(r.ui.topmost);
}

}  // namespace
