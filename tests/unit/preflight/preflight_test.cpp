// The pre-flight pass over command entries, with real folders and files.
#include "setup/safeguards/preflight.h"

#include <gtest/gtest.h>

#include "fake_operator.h"
#include "sandbox.h"
#include "setup/safeguards/folder_search.h"
#include "short_name.h"
#include "tests/support/small_drive.h"

namespace {

using cmdtest::Sandbox;

class Preflight : public testing::Test {
 protected:
  Preflight() {
    // Names unique to this run, so the drive-wide search finds only these files.
    tag = std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(GetTickCount64());
    install = box.Folder(L"inst");
    box.Write(L"inst\\here" + tag + L".txt", "h");
    box.Folder(L"inst\\dir" + tag);
    box.Write(L"inst\\sub\\deep" + tag + L".txt", "d");
    // Three stand-in drive roots for the all-drives search; only the second holds the file.
    ui.drives = {box.Folder(L"d1"), box.Folder(L"d2"), box.Folder(L"d3")};
    box.Write(L"d2\\x\\only" + tag + L".txt", "o");
  }

  bool Run(const std::vector<std::wstring>& commands) {
    pending.clear();
    return preflight::RunPreflightChecks(commands, install, ui, pending);
  }

  // The drive-wide cases list the whole drive of the sandbox. On D: other tests make and remove
  // folders meanwhile, and Wine may end a folder's listing early when an entry goes in between;
  // S:, when the harness has it, is this test's alone while it runs.
  Sandbox box{testfiles::HaveSmallDrive() ? L"S:\\" : L"D:\\"};
  std::wstring tag, install;
  fakes::FakeOperator ui;
  std::wstring pending;
};

TEST_F(Preflight, PassesWithoutChecksAndSkipsOtherKeys) {
  EXPECT_TRUE(Run({}));
  EXPECT_TRUE(Run({L"Copy=a.dat", L"HolderCheck =Y", L"FileCheckY =nothing.txt", L"Nothing"}));
  EXPECT_TRUE(pending.empty());
}

// Each failing check gives its exact text (full-width colon, ideographic space); an own message
// after the first "," replaces it, an empty one does not.
TEST_F(Preflight, FailureTexts) {
  const std::wstring here = L"here" + tag + L".txt", deep = L"deep" + tag + L".txt", only = L"only" + tag + L".txt";
  const std::wstring absent = L"absent" + tag + L".txt";
  const struct {
    const char* what;
    std::vector<std::wstring> commands;
    std::wstring expected;  // empty: passes
  } cases[] = {
      {"holder exists", {L"holdercheck=y"}, L""},
      {"holder check other value", {L"HolderCheck=N"}, L""},
      {"holder mode file", {L"Search=Holder", L"FileCheckY=" + here}, L""},
      {"holder mode folder is no file", {L"search=HOLDER", L"FileCheckY=dir" + tag},
       L"インストール先に dir" + tag + L" がありません。"},
      {"holder mode wildcard", {L"Search=Holder", L"FileCheckY=*.txt"}, L"インストール先に *.txt がありません。"},
      {"holder mode present", {L"Search=Holder", L"FileCheckN=" + here}, L"インストール先に " + here + L" があります。"},
      {"drive mode by name part", {L"FileCheckY=a\\b:" + deep}, L""},
      {"drive mode folder counts", {L"FileCheckY=dir" + tag}, L""},
      {"drive mode missing", {L"FileCheckY=x\\" + absent}, L"インストールドライブに " + absent + L" がありません。"},
      {"drive mode present", {L"FileCheckN=sub\\" + deep}, L"インストールドライブに " + deep + L" があります。"},
      {"own message with commas", {L"FileCheckY=" + absent + L",独自の,文"}, L"独自の,文"},
      {"empty own message", {L"Search=Holder", L"FileCheckY=" + absent + L","}, L"インストール先に " + absent + L" がありません。"},
      {"all drives present", {L"Search=All", L"FileCheckN=" + only},
       L"ドライブ：" + box[L"d2\\"] + L"に　" + only + L" があります。"},
      {"all drives wildcard", {L"Search=All", L"FileCheckY=only*.txt"}, L""},
      {"all drives absent", {L"Search=All", L"FileCheckY=" + absent}, L"インストール先に " + absent + L" がありません。"},
      {"all stays on after Drive", {L"Search=All", L"Search=Drive", L"FileCheckY=" + absent},
       L"インストール先に " + absent + L" がありません。"},
      {"stops at first failure", {L"FileCheckY=" + absent + L",first", L"FileCheckY=" + absent + L",second"}, L"first"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ui.selected = 0;
    EXPECT_EQ(Run(c.commands), c.expected.empty());
    EXPECT_EQ(pending, c.expected);
  }
}

TEST_F(Preflight, MissingInstallFolder) {
  install = box[L"nothere\\"];
  EXPECT_FALSE(Run({L"HolderCheck=Y"}));
  EXPECT_EQ(pending, L"インストール先 " + install + L" が存在しません。");
}

// The all-drives search selects list items quietly and leaves the list on the drive where it
// stopped: the one holding the file, or the last one.
TEST_F(Preflight, AllDrivesSearchLeavesItsDriveSelected) {
  EXPECT_TRUE(Run({L"Search=All", L"FileCheckY=only" + tag + L".txt"}));
  EXPECT_EQ(ui.selected, 1u);
  EXPECT_FALSE(Run({L"Search=all", L"FileCheckY=absent.none"}));
  EXPECT_EQ(ui.selected, 2u);
  EXPECT_EQ(ui.statuses.back(), std::make_pair(int{setup::kStatusFindFile}, std::wstring(L"absent.none （検索）")));
}

// A check target written in its 8.3 short form is the file, as the system's lookup takes it.
TEST_F(Preflight, FileChecksTakeShortNames) {
  const std::wstring file = box.Write(L"d2\\x\\Long product name " + tag + L".exe", "p");
  const std::wstring shortName = preflighttest::ShortNameOf(file);
  VARNEL_REQUIRE_SHORT_NAMES(!shortName.empty());
  EXPECT_TRUE(Run({L"Search=All", L"FileCheckY=" + shortName})) << pending;
  EXPECT_EQ(ui.selected, 1u);
  EXPECT_FALSE(Run({L"Search=All", L"FileCheckN=" + shortName}));
  EXPECT_EQ(pending, L"ドライブ：" + box[L"d2\\"] + L"に　" + shortName + L" があります。");
}

// A value that is not a 32-bit number counts as 0 and passes.
TEST_F(Preflight, DiskSpaceBadNumbersCountAsZero) {
  ui.drives = {L"D:\\"};
  for (const wchar_t* value : {L"abc", L"99999999999", L"", L"12x", L"-5"}) {
    EXPECT_TRUE(Run({std::wstring(L"DiskSpace=") + value})) << value;
  }
  ui.drives = {L"Q:\\"};
  EXPECT_FALSE(Run({L"DiskSpace=1"})) << "a drive that does not exist";
  EXPECT_FALSE(pending.empty());
}

// Equal to the free amount passes; one kilobyte more fails with the two-line text.
TEST_F(Preflight, DiskSpaceBoundaryOnTheSmallDrive) {
  VARNEL_REQUIRE_SMALL_DRIVE();
  ui.drives = {L"C:\\", L"S:\\"};
  ui.selected = 1;
  std::wstring ignored;
  const std::int64_t free = foldersearch::GetDriveFreeKB(L"S:\\", ui, ignored);
  ASSERT_GT(free, 0);
  EXPECT_TRUE(Run({L"DiskSpace=" + std::to_wstring(free)}));
  const std::wstring more = std::to_wstring(free + 1);
  EXPECT_FALSE(Run({L"DiskSpace=" + more}));
  EXPECT_EQ(pending, L"ドライブ S:\\ に " + more + L"KB  以上の空き領域が必要です。\n      (空き領域 " +
                         std::to_wstring(free) + L"KB)");
}

}  // namespace
