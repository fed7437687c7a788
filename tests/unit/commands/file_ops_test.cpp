// File operations with real files under Wine.
#include "setup/commands/file_ops.h"

#include <gtest/gtest.h>

#include "common/error_text.h"
#include "fake_operator.h"
#include "sandbox.h"

namespace {

using cmdtest::Exists;
using cmdtest::ReadBytes;
using cmdtest::Sandbox;

// Append: the destination's last 0x1A is overwritten, the source goes in whole (its own 0x1A
// included), an empty source changes nothing, an empty destination gets the source.
struct AppendCase {
  const char* what;
  std::string destination, source, expected;
};

TEST(CommandsAppend, GrowsByTheRules) {
  const std::string big(300000, 'x');  // crosses two 128 KiB blocks
  const AppendCase cases[] = {
      {"mark overwritten", std::string("abc\x1A"), "de", "abcde"},
      {"no mark: plain growth", "abc", "de", "abcde"},
      {"source mark kept", std::string("abc\x1A"), std::string("de\x1A"), std::string("abcde\x1A")},
      {"empty source keeps mark", std::string("abc\x1A"), "", std::string("abc\x1A")},
      {"mark inside is data", std::string("a\x1A" "b"), "c", std::string("a\x1A" "bc")},
      {"empty destination", "", "de", "de"},
      {"large source", std::string("head\x1A"), big, "head" + big},
  };
  Sandbox box;
  for (const AppendCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring dst = box.Write(L"dst.txt", c.destination);
    const std::wstring src = box.Write(L"src.txt", c.source);
    fakes::FakeOperator ui;
    std::wstring pending = L"before";
    EXPECT_TRUE(fileops::CopyOneFile(src, dst, true, ui, pending));
    EXPECT_EQ(pending, L"before");
    EXPECT_EQ(ReadBytes(dst), c.expected);
    EXPECT_EQ(ReadBytes(src), c.source);
    ASSERT_FALSE(ui.statuses.empty());
    EXPECT_EQ(ui.statuses.front(), std::make_pair(int{setup::kStatusCopyFile}, dst + L" （追加）"));
    EXPECT_FALSE(ui.animationRunning);
  }
}

// Append failures name the file the failing step worked on.
TEST(CommandsAppend, FailuresNameTheFile) {
  Sandbox box;
  const std::wstring src = box.Write(L"src.txt", "data");
  const std::wstring dst = box.Write(L"dst.txt", "old");
  struct Case {
    const char* what;
    std::wstring source, destination, message;
  } cases[] = {
      {"missing destination", src, box[L"none.txt"], L"(" + box[L"none.txt"] + L")ファイルが見つかりません。"},
      {"missing source", box[L"gone.txt"], dst, L"(" + box[L"gone.txt"] + L")ファイルが見つかりません。"},
      {"destination folder missing", src, box[L"no\\x.txt"], L"(" + box[L"no\\x.txt"] + L")ファイル名が無効です。"},
      {"bare folders (CopyA without comma)", box.Root(), box.Root(), L"(" + box.Root() + L")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fakes::FakeOperator ui;
    std::wstring pending;
    EXPECT_FALSE(fileops::CopyOneFile(c.source, c.destination, true, ui, pending));
    EXPECT_EQ(pending.substr(0, c.message.size()), c.message);
    EXPECT_GT(pending.size(), c.message.size() - 1);
    EXPECT_FALSE(ui.animationRunning);
  }
  EXPECT_EQ(ReadBytes(dst), "old");
}

// A file appended to itself fails instead of growing without end.
TEST(CommandsAppend, SelfAppendFailsAndLeavesTheFile) {
  Sandbox box;
  const std::wstring f = box.Write(L"same.txt", "abc");
  fakes::FakeOperator ui;
  std::wstring pending;
  EXPECT_FALSE(fileops::CopyOneFile(f, f, true, ui, pending));
  EXPECT_EQ(pending.rfind(L"(" + f + L")", 0), 0u) << std::string(pending.begin(), pending.end());
  EXPECT_EQ(ReadBytes(f), "abc");
}

// Copy mode: overwrites, and the destination keeps only the archive attribute.
TEST(CommandsCopy, ResetsAttributesAndOverwrites) {
  Sandbox box;
  const std::wstring src = box.Write(L"src.dat", "new");
  const std::wstring dst = box.Write(L"dst.dat", "older content");
  SetFileAttributesW(src.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  fakes::FakeOperator ui;
  std::wstring pending;
  ASSERT_TRUE(fileops::CopyOneFile(src, dst, false, ui, pending));
  EXPECT_EQ(ReadBytes(dst), "new");
  EXPECT_EQ(GetFileAttributesW(dst.c_str()), DWORD{FILE_ATTRIBUTE_ARCHIVE});
  EXPECT_EQ(ui.statuses.at(0).second, dst + L" （複写）");
  EXPECT_FALSE(ui.animationRunning);
  EXPECT_TRUE(ui.messages.empty());
}

// A read-only or hidden destination is refused with the system's text for access denied.
TEST(CommandsCopy, FailuresCarryTheSystemText) {
  Sandbox box;
  const std::wstring src = box.Write(L"src.dat", "new");
  const std::wstring readOnly = box.Write(L"ro.dat", "keep");
  SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
  const std::wstring hidden = box.Write(L"hid.dat", "keep");
  SetFileAttributesW(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN);
  struct Case {
    const char* what;
    std::wstring source, destination;
    DWORD error;
  } cases[] = {
      {"read-only destination", src, readOnly, ERROR_ACCESS_DENIED},
      {"hidden destination", src, hidden, ERROR_ACCESS_DENIED},
      {"missing source", box[L"none.dat"], box[L"out.dat"], ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fakes::FakeOperator ui;
    std::wstring pending;
    EXPECT_FALSE(fileops::CopyOneFile(c.source, c.destination, false, ui, pending));
    const std::wstring system = errtext::SystemMessage(c.error, 256);
    EXPECT_EQ(pending, system.empty() ? c.source + L" -> " + c.destination + L" ファイルの複写に失敗しました。" : system);
    EXPECT_FALSE(ui.animationRunning);
  }
  EXPECT_EQ(ReadBytes(readOnly), "keep");
  EXPECT_EQ(ReadBytes(hidden), "keep");
}

// The copy hands the window its messages while the platform copies a large file. Left out of the
// runs under Wine, whose CopyFileExW never calls the progress routine.
TEST(CommandsCopy, LargeCopyProcessesMessages) {
  struct CountingOperator : fakes::FakeOperator {
    int pumps = 0;
    void ProcessMessages() override { ++pumps; }
  };
  Sandbox box;
  const std::wstring src = box.Write(L"big.bin", std::string(256u << 20, 'b'));
  CountingOperator ui;
  std::wstring pending;
  ASSERT_TRUE(fileops::CopyOneFile(src, box[L"copy.bin"], false, ui, pending));
  EXPECT_GT(ui.pumps, 0) << "no messages processed during a 256 MB copy";
}

// The tree deletion leaves protected files, their folders and every folder above them.
TEST(CommandsDeleteTree, RemovesAllButProtectedFiles) {
  Sandbox box;
  box.Write(L"t\\a.txt", "a");
  box.Write(L"t\\s1\\b.txt", "b");
  box.Write(L"t\\s1\\s2\\c.txt", "c");
  fakes::FakeOperator ui;
  EXPECT_TRUE(fileops::DeleteFolderTree(box[L"t\\"], L"*.*", ui));
  EXPECT_FALSE(Exists(box[L"t\\a.txt"]));
  EXPECT_FALSE(Exists(box[L"t\\s1"]));
  EXPECT_TRUE(Exists(box[L"t"]));
  EXPECT_EQ(ui.statuses.front().second, box[L"t\\"] + L" （ホルダ削除）");
  EXPECT_FALSE(fileops::DeleteFolderTree(box[L"t\\"], L"*.*", ui)) << "nothing left to remove";
  EXPECT_FALSE(fileops::DeleteFolderTree(box[L"missing\\"], L"*.*", ui));

  for (DWORD attribute : {FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_SYSTEM}) {
    const std::wstring kept = box.Write(L"p\\s1\\keep.txt", "k");
    SetFileAttributesW(kept.c_str(), attribute);
    box.Write(L"p\\s1\\plain.txt", "x");
    fileops::DeleteFolderTree(box[L"p\\"], L"*.*", ui);
    EXPECT_TRUE(Exists(kept)) << attribute;
    EXPECT_FALSE(RemoveDirectoryW(box[L"p"].c_str()));
    SetFileAttributesW(kept.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

TEST(CommandsDeleteFile, ReportsThePlatformResult) {
  Sandbox box;
  const std::wstring f = box.Write(L"f.txt", "x");
  fakes::FakeOperator ui;
  EXPECT_TRUE(fileops::DeleteOneFile(f, ui));
  EXPECT_FALSE(Exists(f));
  EXPECT_FALSE(fileops::DeleteOneFile(f, ui));
  EXPECT_EQ(ui.statuses.back(), std::make_pair(int{setup::kStatusDeleteFile}, f + L" （削除）"));
}

// RunAndWait waits for the program, which runs without a console window; the form leaves the
// topmost band meanwhile and returns to it afterwards.
TEST(CommandsRunAndWait, WaitsForAConsoleProgramWithoutConsole) {
  Sandbox box;
  const std::wstring out = box[L"report.txt"];
  const std::wstring commandLine = L"\"" + cmdtest::ProgramFolder() + L"commands_child.exe\" " + out + L" 300";
  fakes::FakeOperator ui;
  std::wstring pending;
  ASSERT_TRUE(fileops::RunAndWait(commandLine, ui, pending));
  const std::string raw = ReadBytes(out);
  ASSERT_NE(raw, "<missing>") << "returned before the program ended";
  const std::wstring report(reinterpret_cast<const wchar_t*>(raw.data()), raw.size() / 2);
  EXPECT_EQ(report.substr(0, 9), L"console=0");
  EXPECT_TRUE(ui.topmost);
  EXPECT_EQ(ui.topmostChanges, 2);
  EXPECT_TRUE(pending.empty());
}

TEST(CommandsRunAndWait, MissingProgramFails) {
  Sandbox box;
  const std::wstring commandLine = box[L"nothere.exe"] + L" /x";
  fakes::FakeOperator ui;
  std::wstring pending;
  EXPECT_FALSE(fileops::RunAndWait(commandLine, ui, pending));
  EXPECT_EQ(pending, L"プログラム" + commandLine + L"を実行できません。");
  EXPECT_EQ(ui.topmostChanges, 0);
}

}  // namespace
