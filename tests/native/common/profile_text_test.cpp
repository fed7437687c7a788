#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

#include "common/profile_text.h"
#include "common/scrambler.h"

namespace {

std::wstring Plain(std::wstring_view s) { return std::wstring(s); }

// The current entry from a key list and the stored values by key (decode left out).
TEST(CurrentEntryFrom, GreatestKeyTrimmedWithoutPrefixTwoCharacters) {
  struct Case {
    std::wstring list;
    std::map<std::wstring, std::wstring> stored;
    std::wstring expected;
  } cases[] = {
      {std::wstring(L"a\0b\0", 4), {{L"a", L"A:"}, {L"b", L"B:"}}, L"B:"},
      {std::wstring(L"9\0" L"10\0", 5), {{L"9", L"N:"}, {L"10", L"T:"}}, L"N:"},  // ordinal, not numeric
      {std::wstring(L"k\0", 2), {{L"k", L" \t/p:D:\\x "}}, L"D:"},
      {std::wstring(L"k\0", 2), {{L"k", L"Z"}}, L"Z"},
      {std::wstring(L"k\0", 2), {}, L""},
      {L"", {{L"", L"X:"}}, L""},
  };
  for (const auto& c : cases) {
    int reads = 0;
    const std::wstring entry = scrambler::CurrentEntryFrom(
        c.list,
        [&](const std::wstring& key) {
          ++reads;
          const auto it = c.stored.find(key);
          return it == c.stored.end() ? std::wstring() : it->second;
        },
        Plain);
    EXPECT_EQ(entry, c.expected) << c.list.size();
    EXPECT_EQ(reads, c.list.empty() ? 0 : 1);
  }
}

TEST(ProfileText, KeyListGrowsUntilItFits) {
  std::size_t keep = 99;
  EXPECT_TRUE(profile::KeyListComplete(100, 512, 1024, keep));
  EXPECT_EQ(keep, 100u);
  EXPECT_FALSE(profile::KeyListComplete(510, 512, 1024, keep));  // the call's answer for a cut list
  EXPECT_TRUE(profile::KeyListComplete(1022, 1024, 1024, keep));  // at the limit: taken as it is
  EXPECT_EQ(keep, 1022u);
  EXPECT_EQ(profile::ValueLength(600, 512), 511u);
  EXPECT_EQ(profile::SplitKeyList(std::wstring(L"a\0\0b", 4)), (std::vector<std::wstring>{L"a", L"", L"b"}));
}

// Setting one key keeps everything else of the file (Version.dat, the result file).
TEST(ProfileTextEdit, SetsOneKeyAndKeepsTheRest) {
  const struct {
    const char* what;
    const char* before;
    const char* after;
  } cases[] = {
      {"empty file", "", "[varnel]\r\nver=5.20\r\n"},
      {"key replaced, case of names ignored", "[VARNEL]\r\nVER=5.10\r\ndate=1\r\n", "[VARNEL]\r\nver=5.20\r\ndate=1\r\n"},
      {"key added after the section's last entry", "[varnel]\r\ndate=1\r\n\r\n[other]\r\nver=9\r\n",
       "[varnel]\r\ndate=1\r\nver=5.20\r\n\r\n[other]\r\nver=9\r\n"},
      {"section added at the end", "[other]\r\nver=9\r\n\r\n", "[other]\r\nver=9\r\n[varnel]\r\nver=5.20\r\n"},
      {"comment (no entry) and LF line ends", "; note\n[varnel]\n;ver=1\n", "; note\r\n[varnel]\r\nver=5.20\r\n;ver=1\r\n"},
      {"blanks around names", " [ varnel ] \r\n ver = 1\r\n", " [ varnel ] \r\nver=5.20\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(profile::WithValue(c.before, "varnel", "ver", "5.20"), c.after);
  }
}

// Reading takes what the profile functions give: names in any case, blanks and one pair of quotes
// around the value removed, other sections and comments not read.
TEST(ProfileTextEdit, ReadsOneValue) {
  const struct {
    const char* text;
    const char* value;
  } cases[] = {
      {"[varnel]\r\nver=5.20\r\n", "5.20"},
      {"[VARNEL]\r\n VER = \"5.10\" \r\n", "5.10"},
      {"[other]\r\nver=9\r\n[varnel]\r\ndate=1\r\n", ""},
      {"[varnel]\r\n;ver=9\r\nver=\r\n", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(profile::ValueOf(c.text, "varnel", "ver"), c.value);
  }
}

}  // namespace
