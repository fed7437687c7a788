#include <gtest/gtest.h>

#include "common/text.h"

namespace {

// Trim removes every code unit <= 32 at both ends and nothing inside or above 32.
TEST(Text, TrimRemovesBlanksAndControlsAtBothEnds) {
  const struct {
    std::wstring in, out;
  } cases[] = {
      {L"", L""},
      {L" \t\r\n", L""},
      {std::wstring(L"\0a\0", 3), L"a"},
      {L"\x1F\x20x y\x01", L"x y"},
      {L"\x7F" L"a\x7F", L"\x7F" L"a\x7F"},      // DEL is above 32
      {L"\x3000" L"a\x3000", L"\x3000" L"a\x3000"},  // the ideographic space stays
      {L"  VER=5 ", L"VER=5"},
  };
  for (const auto& c : cases) EXPECT_EQ(text::Trim(c.in), c.out) << testing::PrintToString(c.in);
}

// Only a..z change; full-width letters, accented letters and everything else stay.
TEST(Text, UpperAsciiChangesOnlyAtoZ) {
  EXPECT_EQ(text::UpperAscii(L"azAZ09_[`{"), L"AZAZ09_[`{");
  EXPECT_EQ(text::UpperAscii(L"ａｂé\xFF41"), L"ａｂé\xFF41");
  EXPECT_EQ(text::UpperAscii(L"menu.exe"), L"MENU.EXE");
}

TEST(Text, StartsWithNoCaseFoldsOnlyAsciiLetters) {
  EXPECT_TRUE(text::StartsWithNoCase(L"[setup] remark", L"[SETUP]"));
  EXPECT_TRUE(text::StartsWithNoCase(L"vEr=5.2", L"VER="));
  EXPECT_TRUE(text::StartsWithNoCase(L"/p:D:\\", L"/P:"));
  EXPECT_TRUE(text::StartsWithNoCase(L"abc", L""));
  EXPECT_FALSE(text::StartsWithNoCase(L"VERSION=5", L"VER="));
  EXPECT_FALSE(text::StartsWithNoCase(L"[SETU", L"[SETUP]"));  // shorter than the prefix
  EXPECT_FALSE(text::StartsWithNoCase(L"ａ", L"Ａ"));            // full-width letters compare exactly
  EXPECT_FALSE(text::StartsWithNoCase(L"@", L"`"));             // 0x40 vs 0x60: not letters
}

int Sign(int v) { return (v > 0) - (v < 0); }

// Ordinal by code units, proper prefix first, never numeric or by locale.
TEST(Text, CompareOrdinalByCodeUnits) {
  const struct {
    std::wstring a, b;
    int sign;
  } cases[] = {
      {L"", L"", 0},
      {L"", L"a", -1},
      {L"9", L"10", 1},          // not numeric
      {L"5.1", L"5.10", -1},     // proper prefix first
      {L"B", L"a", -1},          // case matters: 'B' (0x42) < 'a' (0x61)
      {L"10", L"10", 0},
      {L"\xFFFF", L"\x0100", 1},  // high code units compare unsigned
      {L"\xD800", L"\xFF21", -1}, // surrogates are plain code units here
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Sign(text::CompareOrdinal(c.a, c.b)), c.sign) << testing::PrintToString(c.a) << " vs "
                                                             << testing::PrintToString(c.b);
    EXPECT_EQ(Sign(text::CompareOrdinal(c.b, c.a)), -c.sign);
  }
}

}  // namespace
