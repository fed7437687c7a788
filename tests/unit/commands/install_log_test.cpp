// The install log: exact bytes (CP932, CR LF), its error table, and a failed write that keeps it open.
#include "setup/commands/install_log.h"

#include <gtest/gtest.h>

#include "sandbox.h"
#include "tests/support/small_drive.h"

namespace {

using cmdtest::ReadBytes;
using cmdtest::Sandbox;
using installlog::InstallLog;

// Each text becomes one line in the ANSI code page; opening again replaces the old content.
TEST(CommandsInstallLog, WritesExactLinesAndTruncatesOnOpen) {
  Sandbox box;
  box.Write(L"Stagehand.log", "old content that must go\r\n");
  installlog::LogFile log;
  std::wstring pending;
  ASSERT_TRUE(InstallLog(log, 1, L"ignored", box.Root(), pending));
  EXPECT_EQ(log.Path(), box.Root() + L"Stagehand.log");
  EXPECT_TRUE(InstallLog(log, 2, L"ログ", box.Root(), pending));
  EXPECT_TRUE(InstallLog(log, 2, L"", box.Root(), pending));
  EXPECT_TRUE(InstallLog(log, 2, L"Copy=a.dat", box.Root(), pending));
  EXPECT_TRUE(InstallLog(log, 7, L"unknown mode", box.Root(), pending));
  EXPECT_TRUE(InstallLog(log, 3, L"", box.Root(), pending));
  EXPECT_TRUE(pending.empty());
  EXPECT_EQ(ReadBytes(box[L"Stagehand.log"]), "\x83\x8D\x83\x4F\r\n\r\nCopy=a.dat\r\n");
}

// A character the code page cannot represent is substituted; the write still succeeds.
TEST(CommandsInstallLog, UnrepresentableCharacterIsSubstituted) {
  Sandbox box;
  installlog::LogFile log;
  std::wstring pending;
  ASSERT_TRUE(InstallLog(log, 1, L"", box.Root(), pending));
  EXPECT_TRUE(InstallLog(log, 2, L"a\u0E01b", box.Root(), pending));  // Thai letter
  InstallLog(log, 3, L"", box.Root(), pending);
  const std::string bytes = ReadBytes(box[L"Stagehand.log"]);
  ASSERT_EQ(bytes.size(), 5u);
  EXPECT_EQ(bytes.substr(0, 1), "a");
  EXPECT_NE(bytes[1], '\0');
  EXPECT_EQ(bytes.substr(2), "b\r\n");
}

// Opening fails with code 3 for a missing folder and for a log path over 259 characters.
TEST(CommandsInstallLog, OpenFailuresUseTheLogTable) {
  Sandbox box;
  const std::wstring longFolder = box.Folder(std::wstring(250 - box.Root().size(), L'l'));
  ASSERT_TRUE(cmdtest::Exists(longFolder)) << "fixture folder of 250 characters";
  const std::wstring cases[] = {box[L"missing\\"], longFolder};
  for (const std::wstring& folder : cases) {
    installlog::LogFile log;
    std::wstring pending;
    EXPECT_FALSE(InstallLog(log, 1, L"", folder, pending));
    EXPECT_EQ(pending, L"ログファイルエラー:装置が使用できません。");
    EXPECT_FALSE(log.IsOpen());
  }
  EXPECT_FALSE(cmdtest::Exists(longFolder + L"Stagehand.log"));
}

// A write on a full disk fails with the disk-full text and leaves the log open: once there is
// room again, the next line is written.
TEST(CommandsInstallLog, FailedWriteKeepsTheLogOpen) {
  VARNEL_REQUIRE_SMALL_DRIVE();
  Sandbox box(L"S:\\");
  installlog::LogFile log;
  std::wstring pending;
  ASSERT_TRUE(InstallLog(log, 1, L"", box.Root(), pending));
  ASSERT_TRUE(InstallLog(log, 2, L"first", box.Root(), pending));
  const std::wstring filler = box[L"filler.bin"];
  ASSERT_NO_FATAL_FAILURE(cmdtest::FillDrive(filler));

  EXPECT_FALSE(InstallLog(log, 2, std::wstring(8192, L'x'), box.Root(), pending));
  EXPECT_EQ(pending, L"ログファイルエラー:ディスクに空き容量がありあません。");
  EXPECT_TRUE(log.IsOpen());
  DeleteFileW(filler.c_str());
  pending.clear();
  EXPECT_TRUE(InstallLog(log, 2, L"after", box.Root(), pending));
  EXPECT_TRUE(InstallLog(log, 3, L"", box.Root(), pending));
  const std::string bytes = ReadBytes(box[L"Stagehand.log"]);
  EXPECT_EQ(bytes.substr(0, 7), "first\r\n");
  EXPECT_EQ(bytes.substr(bytes.size() - 7), "after\r\n");
}

TEST(CommandsInstallLog, WriteOrCloseWithoutOpenFails) {
  installlog::LogFile log;
  std::wstring pending;
  EXPECT_FALSE(InstallLog(log, 2, L"x", L"C:\\", pending));
  EXPECT_EQ(pending.rfind(L"ログファイルエラー:", 0), 0u);
  pending.clear();
  EXPECT_FALSE(InstallLog(log, 3, L"", L"C:\\", pending));
  EXPECT_EQ(pending.rfind(L"ログファイルエラー:", 0), 0u);
}

}  // namespace
