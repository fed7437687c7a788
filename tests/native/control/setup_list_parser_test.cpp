#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/control/setup_list_parser.h"

namespace {

setup::SetupList Parse(const std::vector<std::wstring>& lines) {
  setup::SetupList list;
  setuplist::SetupListParser parser(list);
  for (const auto& line : lines) parser.ParseLine(line);
  return list;
}

// Headers are known by their first characters in any letter case, keys likewise.
TEST(SetupListGrammar, HeadersAndKeysIgnoreLetterCase) {
  const auto list = Parse({L"[setup]", L"vEr=5.2", L"[Commands] remark", L"copy=a,b", L"[pyxe]x",
                           L"runtime=y"});
  EXPECT_EQ(list.ver, L"5.2");
  EXPECT_EQ(list.commands, (std::vector<std::wstring>{L"copy=a,b"}));
  EXPECT_TRUE(list.pyxeSection);
  EXPECT_TRUE(list.runtimeFlag);
}

// A key is its name and "=" exactly at the start of the trimmed line; the value is the rest,
// verbatim.
TEST(SetupListGrammar, KeyMustBeFollowedDirectlyByItsEqualsSign) {
  const auto list = Parse({L"[SETUP]", L"VERSION=5", L"VER = 6", L"  TITLE=  Varnel ; v1 =x  ",
                           L"HOLDER=APP\\", L"BACKUPNAME=bk", L"BACKUP=a", L"BACKUPPATH=SAVE\\"});
  EXPECT_EQ(list.ver, L"");
  EXPECT_EQ(list.title, L"  Varnel ; v1 =x");
  EXPECT_EQ(list.holder, L"APP\\");
  EXPECT_EQ(list.backupName, L"bk");
  EXPECT_EQ(list.backupPath, L"SAVE\\");
  EXPECT_EQ(list.backups, (std::vector<std::wstring>{L"a"}));
}

// A repeated key replaces, MESS= appends with CR LF.
TEST(SetupListGrammar, RepeatedKeysReplaceAndMessAppends) {
  const auto list = Parse({L"[SETUP]", L"TITLE=one", L"TITLE=two", L"MESS=a", L"MESS=", L"MESS=c",
                           L"VERSEC=s1", L"DRIVE=d:", L"LASTVER=1.0"});
  EXPECT_EQ(list.title, L"two");
  EXPECT_EQ(list.notes, L"a\r\n\r\nc\r\n");
  EXPECT_EQ(list.verSec, L"s1");
  EXPECT_EQ(list.drive, L"d:");
  EXPECT_EQ(list.lastVer, L"1.0");
}

// Flags take a one-character test; a failing value leaves the flag as it was.
TEST(SetupListGrammar, FlagsTestTheFirstCharacterOnly) {
  const auto on = Parse({L"[SETUP]", L"CLIENT=yes", L"SERVER=Y", L"VMNUICON=no"});
  EXPECT_TRUE(on.clientFlag);
  EXPECT_TRUE(on.serverFlag);
  EXPECT_FALSE(on.menuIconFlag);
  const auto off = Parse({L"[SETUP]", L"CLIENT=N", L"SERVER=", L"VMNUICON=yes", L"VMNUICON=",
                          L"[PYXE]", L"RUNTIME=n"});
  EXPECT_FALSE(off.clientFlag);
  EXPECT_FALSE(off.serverFlag);
  EXPECT_TRUE(off.menuIconFlag);
  EXPECT_FALSE(off.runtimeFlag);
  // No key resets a flag once set.
  const auto kept = Parse({L"[SETUP]", L"CLIENT=Y", L"CLIENT=N"});
  EXPECT_TRUE(kept.clientFlag);
}

// Comments, lines without "=", unknown brackets and lines before the first header are skipped.
TEST(SetupListGrammar, SkippedLines) {
  const auto list = Parse({L"VER=0", L"[UNKNOWN]", L"TITLE=early", L"[SETUP]", L";VER=9", L"  ;VER=8",
                           L"VER=1", L"[COMMANDS]", L"bareword", L"", L"; Copy=x", L"Copy=a;b",
                           L"[PYXE]", L"[MEXPATH]", L"RUNTIME=Y", L"EXECPYXE=run.exe"});
  EXPECT_EQ(list.ver, L"1");
  EXPECT_EQ(list.title, L"");
  EXPECT_EQ(list.commands, (std::vector<std::wstring>{L"Copy=a;b"}));
  EXPECT_TRUE(list.runtimeFlag);
  EXPECT_EQ(list.execPyxe, L"run.exe");
}

// A key of one section written in the other one is ignored.
TEST(SetupListGrammar, KeysBelongToTheirSection) {
  const auto list = Parse({L"[PYXE]", L"TITLE=x", L"CLIENT=Y", L"[SETUP]", L"RUNTIME=Y", L"PRJCPY=a,b",
                           L"EXECPYXE=e"});
  EXPECT_EQ(list.title, L"");
  EXPECT_FALSE(list.clientFlag);
  EXPECT_FALSE(list.runtimeFlag);
  EXPECT_TRUE(list.projectCopies.empty());
  EXPECT_EQ(list.execPyxe, L"");
}

// Lists stop at their capacities; further entries are dropped silently (BACKUP= included: the
// first 30 are kept).
TEST(SetupListGrammar, ListsStopAtTheirCapacities) {
  std::vector<std::wstring> lines{L"[SETUP]"};
  for (int i = 0; i < 31; ++i) lines.push_back(L"BACKUP=b" + std::to_wstring(i));
  lines.push_back(L"[PYXE]");
  for (int i = 0; i < 101; ++i) lines.push_back(L"PRJCPY=p" + std::to_wstring(i));
  for (int i = 0; i < 31; ++i) lines.push_back(L"DELSHORTCUT=s" + std::to_wstring(i));
  lines.push_back(L"[COMMANDS]");
  for (int i = 0; i < 400; ++i) lines.push_back(L"Copy=c" + std::to_wstring(i));
  const auto list = Parse(lines);
  ASSERT_EQ(list.backups.size(), 30u);
  EXPECT_EQ(list.backups.back(), L"b29");
  ASSERT_EQ(list.projectCopies.size(), 100u);
  EXPECT_EQ(list.projectCopies.back(), L"p99");
  ASSERT_EQ(list.shortcutRemovals.size(), 30u);
  EXPECT_EQ(list.shortcutRemovals.back(), L"s29");
  ASSERT_EQ(list.commands.size(), 351u);
  EXPECT_EQ(list.commands.back(), L"Copy=c350");
}

// An empty value is an entry of its own in the [PYXE] lists: consumers stop there.
TEST(SetupListGrammar, EmptyListValuesAreEntries) {
  const auto list = Parse({L"[PYXE]", L"PRJCPY=", L"PRJCPY=a,b"});
  EXPECT_EQ(list.projectCopies, (std::vector<std::wstring>{L"", L"a,b"}));
}

// A load starts from empty lists, BACKUPNAME, BACKUPPATH, VER and [PYXE] flag.
TEST(SetupListGrammar, ParserStartsFromEmptyLists) {
  setup::SetupList list;
  list.commands = {L"old=1"};
  list.backups = {L"old"};
  list.ver = L"9";
  list.backupName = L"n";
  list.pyxeSection = true;
  setuplist::SetupListParser parser(list);
  EXPECT_TRUE(list.commands.empty());
  EXPECT_TRUE(list.backups.empty());
  EXPECT_EQ(list.ver, L"");
  EXPECT_EQ(list.backupName, L"");
  EXPECT_FALSE(list.pyxeSection);
  EXPECT_EQ(list.verSec, L"setup");
}

}  // namespace
