// The folder-tree search and the free-space query.
#include "setup/safeguards/folder_search.h"

#include <gtest/gtest.h>

#include "fake_operator.h"
#include "sandbox.h"
#include "setup/commands/file_ops.h"
#include "short_name.h"

namespace {

using cmdtest::Exists;
using cmdtest::Sandbox;
using preflighttest::ShortNameOf;

// Depth first, a folder's own match before its subfolders'; names, relative paths, patterns and
// folders match, letter case aside; the result is the folder followed by the name as given.
TEST(PreflightFolderSearch, FindsTheFirstMatchDepthFirst) {
  Sandbox box;
  box.Write(L"t\\s1\\deep\\x.txt", "x");
  box.Write(L"t\\s1\\y.dat", "y");
  box.Write(L"t\\top.txt", "t");
  box.Folder(L"t\\s2\\Named");
  const std::wstring t = box[L"t\\"];
  const struct {
    const wchar_t* name;
    std::wstring expected;
  } cases[] = {
      {L"top.txt", t + L"top.txt"},
      {L"TOP.TXT", t + L"TOP.TXT"},
      {L"x.txt", t + L"s1\\deep\\x.txt"},
      {L"deep\\x.txt", t + L"s1\\deep\\x.txt"},
      {L"*.dat", t + L"s1\\*.dat"},
      {L"?op.txt", t + L"?op.txt"},
      {L"named", t + L"s2\\named"},
      {L"absent.txt", L""},
      {L"*.none", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(foldersearch::FindInFolderTree(t, c.name), c.expected) << c.name;
  EXPECT_EQ(foldersearch::FindInFolderTree(box[L"missing\\"], L"top.txt"), L"");
}

TEST(PreflightFolderSearch, MatchInAFolderBeatsItsSubfolders) {
  Sandbox box;
  box.Write(L"t\\a\\b\\f.txt", "deep");
  box.Write(L"t\\a\\f.txt", "shallow");
  EXPECT_EQ(foldersearch::FindInFolderTree(box[L"t\\"], L"f.txt"), box[L"t\\a\\f.txt"]);
  EXPECT_EQ(foldersearch::FindInFolderTree(box[L"t\\"], L"f.*"), box[L"t\\a\\f.*"]);
}

// The system's lookup of a folder and a name matches the entry's short name as well as its long
// name; so does the search, in the start folder and below it, for files and folders alike.
TEST(PreflightFolderSearch, FindsEntriesByTheirShortNames) {
  Sandbox box;
  box.Write(L"t\\sub\\Varnel client program.exe", "v");
  box.Folder(L"t\\Folder with a long name");
  box.Write(L"t\\other\\plain.txt", "p");
  const std::wstring t = box[L"t\\"];
  const std::wstring file = ShortNameOf(t + L"sub\\Varnel client program.exe");
  const std::wstring folder = ShortNameOf(t + L"Folder with a long name");
  VARNEL_REQUIRE_SHORT_NAMES(!file.empty() && !folder.empty());
  WIN32_FIND_DATAW data;
  HANDLE direct = FindFirstFileW((t + L"sub\\" + file).c_str(), &data);
  ASSERT_NE(direct, INVALID_HANDLE_VALUE) << "the system's own lookup does not take the short name";
  FindClose(direct);

  std::wstring lower = file;
  CharLowerBuffW(lower.data(), static_cast<DWORD>(lower.size()));
  const struct {
    std::wstring name;
    std::wstring expected;
  } cases[] = {
      {file, t + L"sub\\" + file},
      {lower, t + L"sub\\" + lower},
      {folder, t + folder},
      {L"sub\\" + file, t + L"sub\\" + file},
      {L"plain.txt", t + L"other\\plain.txt"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(foldersearch::FindInFolderTree(t, c.name), c.expected) << c.name;
  // A made-up name of the short shape that no entry carries.
  EXPECT_EQ(foldersearch::FindInFolderTree(t, L"NOSUCH~1.EXE"), L"");
}

std::wstring LinkTree() {
  const std::wstring root = L"D:\\cmdlinks\\";
  DWORD a = GetFileAttributesW((root + L"tree\\a\\b\\up").c_str());
  if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_REPARSE_POINT)) return {};
  return root;
}

// Links to a parent or to the root are not entered: a search for an absent name ends, and one
// for a present name finds it by its real path.
TEST(PreflightFolderSearch, EndsOnATreeWithLinksToItsParent) {
  const std::wstring root = LinkTree();
  if (root.empty()) GTEST_SKIP() << "link fixture missing (made on the host by make_links.sh through ctest)";
  EXPECT_EQ(foldersearch::FindInFolderTree(root + L"tree\\", L"absent.txt"), L"");
  EXPECT_EQ(foldersearch::FindInFolderTree(root + L"tree\\", L"target.txt"), root + L"tree\\c\\target.txt");
  EXPECT_EQ(foldersearch::FindInFolderTree(root + L"tree\\a\\", L"target.txt"), L"") << "reached through a link";
}

// Emptying a folder removes a link inside it as a link, never what it points to.
TEST(PreflightFolderSearch, TreeDeletionDoesNotFollowLinks) {
  const std::wstring root = LinkTree();
  if (root.empty()) GTEST_SKIP() << "link fixture missing (made on the host by make_links.sh through ctest)";
  fakes::FakeOperator ui;
  fileops::DeleteFolderTree(root + L"deltree\\", L"*.*", ui);
  // Whether the link itself goes depends on the platform (Wine cannot remove it as a folder);
  // what it points to must stay either way.
  EXPECT_TRUE(Exists(root + L"outside\\keep.txt"));
}

TEST(PreflightFreeSpace, QueriesTheDrive) {
  fakes::FakeOperator ui;
  std::wstring pending;
  const std::int64_t kb = foldersearch::GetDriveFreeKB(L"D:\\", ui, pending);
  EXPECT_GT(kb, 0);
  EXPECT_TRUE(pending.empty());
  EXPECT_EQ(ui.statuses.at(0), std::make_pair(int{setup::kStatusFindComputer}, std::wstring(L"D:\\ （空き領域計算）")));

  ULARGE_INTEGER available{};
  ASSERT_TRUE(GetDiskFreeSpaceExW(L"D:\\", &available, nullptr, nullptr));
  EXPECT_NEAR(static_cast<double>(kb), static_cast<double>(available.QuadPart / 1024), 64.0 * 1024);

  EXPECT_EQ(foldersearch::GetDriveFreeKB(L"Q:\\", ui, pending), -1);
  EXPECT_FALSE(pending.empty());
  EXPECT_TRUE(ui.messages.empty()) << "no error box for a missing drive";
}

}  // namespace
