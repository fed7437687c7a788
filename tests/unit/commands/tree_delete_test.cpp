// DelHolder's tree deletion never enters a link: not one that the folder itself is, not one swapped
// in for a subfolder after the folder was listed (the test build runs the swap between listing and
// deletion). What the link leads to keeps everything.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "common/tree_delete.h"
#include "setup/commands/file_ops.h"
#include "setup/commands/install_log.h"
#include "setup/commands/interpreter.h"
#include "tests/unit/fakes/fake_operator.h"
#include "tests/unit/sweeper2/host_links.h"

namespace {

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void Write(const std::wstring& path, const std::string& bytes) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(f);
}

class DelHolderLinks : public testing::Test {
 protected:
  void SetUp() override {
    for (const auto& f : {root_, precious_, install_}) ASSERT_TRUE(CreateDirectoryW(f.c_str(), nullptr));
    Write(precious_ + L"\\thesis.doc", "years of work");
    folders_.install = install_ + L"\\";
  }
  void TearDown() override {
    treedelete::afterListingForTest = nullptr;
    hostlinks::ClearFolder(root_);
  }

  bool DelHolder(const std::wstring& folder) {
    installlog::LogFile log;
    std::wstring ignored;
    EXPECT_TRUE(installlog::InstallLog(log, 1, L"", folders_.install, ignored));
    const std::vector<std::wstring> entries = {L"DelHolder=" + folder};
    commands::CommandContext context{entries, folders_, macros_, menuIconFlag_, log, ui_, pending_};
    const bool ok = commands::RunCommands(context);
    installlog::InstallLog(log, 3, L"", folders_.install, ignored);
    return ok;
  }

  const std::wstring root_ = L"D:\\cmdtree-" + std::to_wstring(GetCurrentProcessId());
  const std::wstring precious_ = root_ + L"\\Precious";
  const std::wstring install_ = root_ + L"\\inst";
  setup::RunFolders folders_;
  setup::MacroTable macros_;
  bool menuIconFlag_ = true;
  fakes::FakeOperator ui_;
  std::wstring pending_;
};

// A subfolder swapped for a link to the precious folder after its folder was listed: the link is
// not entered, so DelHolder fails on the folder it cannot empty, with its message.
TEST_F(DelHolderLinks, SubfolderSwappedForLinkMidway) {
  const std::wstring old = install_ + L"\\old";
  for (const auto& f : {old, old + L"\\data"}) ASSERT_TRUE(CreateDirectoryW(f.c_str(), nullptr));
  Write(old + L"\\a.txt", "a");
  Write(old + L"\\data\\b.txt", "b");
  bool swapped = false;
  treedelete::afterListingForTest = [&](const std::wstring& folder) {
    if (!swapped && folder == old) swapped = hostlinks::SwapForLink(folder, L"data", precious_);
  };
  EXPECT_FALSE(DelHolder(L"old"));
  ASSERT_TRUE(swapped);
  EXPECT_EQ(pending_, install_ + L"\\old ホルダの削除に失敗しました。");
  EXPECT_TRUE(Exists(precious_ + L"\\thesis.doc"));
  EXPECT_TRUE(Exists(old + L"\\data.away\\b.txt"));  // renamed away before its turn
}

// The folder DelHolder names is itself a link: never entered. Windows removes the link as the link
// and DelHolder succeeds; Wine cannot open a link as itself, so there DelHolder fails.
TEST_F(DelHolderLinks, FolderThatIsALink) {
  ASSERT_TRUE(hostlinks::MakeLink(install_, L"old", precious_));
  const bool ok = DelHolder(L"old");
  EXPECT_TRUE(Exists(precious_ + L"\\thesis.doc"));
  if (hostlinks::IsWine()) {
    EXPECT_FALSE(ok);
    EXPECT_EQ(pending_, install_ + L"\\old ホルダの削除に失敗しました。");
  } else {
    EXPECT_TRUE(ok);
    EXPECT_FALSE(Exists(install_ + L"\\old"));
  }
}

// A plain tree still goes whole through the handles, read-only folders aside: the folder itself,
// its files and subfolders, with the status of each level.
TEST_F(DelHolderLinks, PlainTreeGoesWhole) {
  const std::wstring old = install_ + L"\\old";
  for (const auto& f : {old, old + L"\\s1", old + L"\\s1\\s2"}) ASSERT_TRUE(CreateDirectoryW(f.c_str(), nullptr));
  Write(old + L"\\a.txt", "a");
  Write(old + L"\\s1\\s2\\c.txt", "c");
  EXPECT_TRUE(DelHolder(L"old"));
  EXPECT_FALSE(Exists(old));
  bool nested = false;
  for (const auto& s : ui_.statuses) nested = nested || s.second == old + L"\\s1\\s2\\ （ホルダ削除）";
  EXPECT_TRUE(nested);
}

}  // namespace
