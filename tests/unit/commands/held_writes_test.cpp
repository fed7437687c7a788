// What the engine writes or runs as administrator in an install folder that users may be able to
// change: the install log and Version.dat are never written through a link at any level nor
// through a second hard link, and a program that Exec starts is the file this run copied, never
// one put in its place. Links come from the host script (Wine cannot make one itself); Wine shows
// a link to a folder as a reparse point but a link to a file as the file, so only folder links
// are planted here, and hard links are made by the test itself.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>

#include "common/text.h"
#include "fake_operator.h"
#include "sandbox.h"
#include "setup/commands/interpreter.h"
#include "setup/control/run_records.h"
#include "setup/control/version_record.h"
#include "tests/unit/sweeper2/host_links.h"

namespace {

using cmdtest::Exists;
using cmdtest::ReadBytes;

void Write(const std::wstring& path, const std::string& bytes) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(f);
}

class HeldWrites : public testing::Test {
 protected:
  void SetUp() override {
    for (const auto& f : {root_, precious_}) ASSERT_TRUE(CreateDirectoryW(f.c_str(), nullptr));
    Write(precious_ + L"\\thesis.doc", "years of work");
  }
  void TearDown() override { hostlinks::ClearFolder(root_); }

  // Opens the install log in folder (with its trailing backslash), writes a line and closes it.
  bool WriteLog(const std::wstring& folder) {
    installlog::LogFile log;
    pending_.clear();
    if (!installlog::InstallLog(log, installlog::kLogOpen, L"", folder, pending_)) return false;
    installlog::InstallLog(log, installlog::kLogWrite, L"Copy=a.dat", folder, pending_);
    return installlog::InstallLog(log, installlog::kLogClose, L"", folder, pending_);
  }
  void WriteRecord(const std::wstring& folder) {
    runrecord::WriteCloseRecords({L"5.20", L"varnel", folder, L"00", L"", L""});
  }

  const std::wstring root_ = L"D:\\heldwrites-" + std::to_wstring(GetCurrentProcessId());
  const std::wstring precious_ = root_ + L"\\Precious";
  std::wstring pending_;
};

// A link at the install folder or at a level above it: nothing is written where it leads, and the
// log's open fails with the log error text.
TEST_F(HeldWrites, NothingWrittenThroughALinkAtAnyLevel) {
  ASSERT_TRUE(CreateDirectoryW((precious_ + L"\\inst").c_str(), nullptr));
  ASSERT_TRUE(hostlinks::MakeLink(root_, L"inst", precious_)) << "no link made";
  ASSERT_TRUE(hostlinks::MakeLink(root_, L"up", precious_)) << "no link made";
  for (const std::wstring& folder : {root_ + L"\\inst\\", root_ + L"\\up\\inst\\"}) {
    SCOPED_TRACE(text::ToAnsi(folder));
    EXPECT_FALSE(WriteLog(folder));
    EXPECT_EQ(pending_, L"ログファイルエラー:アクセスできません。");
    WriteRecord(folder);
  }
  for (const wchar_t* name : {L"Stagehand.log", L"Version.dat", L"inst\\Stagehand.log", L"inst\\Version.dat"})
    EXPECT_FALSE(Exists(precious_ + L"\\" + name)) << text::ToAnsi(name);
  // Nor is a record read through a link: the version gate sees none.
  Write(precious_ + L"\\inst\\Version.dat", "[varnel]\r\nver=9.99\r\n");
  EXPECT_EQ(versionrecord::ReadVersionRecord(root_ + L"\\up\\inst\\", L"varnel", L"ver"), L"");
  EXPECT_EQ(versionrecord::ReadVersionRecord(precious_ + L"\\inst\\", L"varnel", L"ver"), L"9.99");
  DeleteFileW((precious_ + L"\\inst\\Version.dat").c_str());

  // The same folders reached without a link take both.
  const std::wstring plain = precious_ + L"\\inst\\";
  EXPECT_TRUE(WriteLog(plain)) << text::ToAnsi(pending_);
  WriteRecord(plain);
  EXPECT_EQ(ReadBytes(plain + L"Stagehand.log"), "Copy=a.dat\r\n");
  EXPECT_EQ(ReadBytes(plain + L"Version.dat").substr(0, 20), "[varnel]\r\nver=5.20\r\n");
}

// Stagehand.log or Version.dat planted as a second name of another file: that file is neither
// emptied nor rewritten. An existing record of ours keeps its other sections.
TEST_F(HeldWrites, ASecondHardLinkIsNeverWrittenThrough) {
  const std::wstring inst = root_ + L"\\inst\\";
  ASSERT_TRUE(CreateDirectoryW(inst.c_str(), nullptr));
  Write(precious_ + L"\\other.ini", "[varnel]\r\nver=9.99\r\n");
  ASSERT_TRUE(CreateHardLinkW((inst + L"Stagehand.log").c_str(), (precious_ + L"\\thesis.doc").c_str(), nullptr));
  ASSERT_TRUE(CreateHardLinkW((inst + L"Version.dat").c_str(), (precious_ + L"\\other.ini").c_str(), nullptr));
  EXPECT_FALSE(WriteLog(inst));
  WriteRecord(inst);
  EXPECT_EQ(ReadBytes(precious_ + L"\\thesis.doc"), "years of work");
  EXPECT_EQ(ReadBytes(precious_ + L"\\other.ini"), "[varnel]\r\nver=9.99\r\n");

  DeleteFileW((inst + L"Version.dat").c_str());
  Write(inst + L"Version.dat", "[other]\r\nkey=kept\r\n[varnel]\r\nver=5.10\r\ndate=20250101\r\n");
  WriteRecord(inst);
  const std::string record = ReadBytes(inst + L"Version.dat");
  EXPECT_EQ(record.substr(0, 46), "[other]\r\nkey=kept\r\n[varnel]\r\nver=5.20\r\ndate=20");
  EXPECT_EQ(record.size(), 54u) << record;
}

// An operator whose Pause box lets a test act while the box is up.
class ActingOperator : public fakes::FakeOperator {
 public:
  std::function<void()> onPause;
  int Message(const std::wstring& text, const std::wstring& caption, unsigned flags) override {
    if (onPause) onPause();
    return FakeOperator::Message(text, caption, flags);
  }
};

// A program copied by this run and replaced before Exec starts it (the install folder kept the
// drive root's permissions): the replacement is not run, the command fails as a program that
// cannot be started. Untouched, the same copy runs.
TEST_F(HeldWrites, ExecRunsOnlyTheCopyThisRunMade) {
  const std::wstring src = root_ + L"\\src\\", inst = root_ + L"\\inst\\";
  for (const auto& f : {src, inst}) ASSERT_TRUE(CreateDirectoryW(f.c_str(), nullptr));
  ASSERT_TRUE(CopyFileW((cmdtest::ProgramFolder() + L"commands_child.exe").c_str(), (src + L"prog.exe").c_str(), FALSE));
  // The replacement: the same program with a byte more, so it would run and leave its report.
  const std::string changed = ReadBytes(src + L"prog.exe") + "x";
  setup::RunFolders folders;
  folders.source = src;
  folders.install = inst;
  setup::MacroTable macros;
  for (bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replaced" : "as copied");
    DeleteFileW((inst + L"report.txt").c_str());
    ActingOperator ui;
    if (replace) ui.onPause = [&] { Write(inst + L"prog.exe", changed); };
    std::wstring pending;
    wchar_t saved[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, saved);
    installlog::LogFile log;
    ASSERT_TRUE(installlog::InstallLog(log, installlog::kLogOpen, L"", root_ + L"\\", pending));
    const std::vector<std::wstring> entries = {L"Copy=prog.exe", L"Pause=now", L"Exec=prog.exe report.txt"};
    commands::CommandContext context{entries, folders, macros, false, log, ui, pending};
    const bool ok = commands::RunCommands(context);
    installlog::InstallLog(log, installlog::kLogClose, L"", root_ + L"\\", pending);
    SetCurrentDirectoryW(saved);
    EXPECT_EQ(ok, !replace) << text::ToAnsi(pending);
    EXPECT_EQ(Exists(inst + L"report.txt"), !replace) << "whether the program ran";
    if (replace) {
      EXPECT_EQ(pending, L"プログラム" + inst + L"prog.exe report.txtを実行できません。");
    }
  }
}

// A batch file copied by the run runs in the system's command processor: its image is not the
// held script, and it still runs.
TEST_F(HeldWrites, ExecRunsACopiedBatchFile) {
  const std::wstring src = root_ + L"\\src\\", inst = root_ + L"\\inst\\";
  for (const auto& f : {src, inst}) ASSERT_TRUE(CreateDirectoryW(f.c_str(), nullptr));
  Write(src + L"run.bat", "@echo ran> ran.txt\r\n");
  setup::RunFolders folders;
  folders.source = src;
  folders.install = inst;
  setup::MacroTable macros;
  fakes::FakeOperator ui;
  std::wstring pending;
  wchar_t saved[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, saved);
  installlog::LogFile log;
  ASSERT_TRUE(installlog::InstallLog(log, installlog::kLogOpen, L"", root_ + L"\\", pending));
  const std::vector<std::wstring> entries = {L"Copy=run.bat", L"Exec=run.bat"};
  commands::CommandContext context{entries, folders, macros, false, log, ui, pending};
  EXPECT_TRUE(commands::RunCommands(context)) << text::ToAnsi(pending);
  installlog::InstallLog(log, installlog::kLogClose, L"", root_ + L"\\", pending);
  SetCurrentDirectoryW(saved);
  EXPECT_TRUE(hostlinks::WaitUntil([&] { return Exists(inst + L"ran.txt"); })) << "the batch file did not run";
}

}  // namespace
