#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "common/profile.h"
#include "sandbox.h"

namespace {

using namespace std::string_literals;

// Section names compare without regard to case: written under "Cond", read under "COND".
TEST(Profile, SectionNamesIgnoreCase) {
  commontest::Sandbox box;
  const std::wstring file = box.Path(L"result.ini");
  ASSERT_TRUE(profile::WriteProfileText(file, L"Cond", L"1", L"00"));
  EXPECT_EQ(profile::ReadProfileText(file, L"COND", L"1"), L"00");
  EXPECT_EQ(profile::LauncherProfileRead(file, L"cond", L"1"), L"00");
  EXPECT_EQ(box.ReadFile(L"result.ini"), "[Cond]\r\n1=00\r\n");
}

// No value removes the key; an empty value is kept as an empty value.
TEST(Profile, WriteWithoutValueRemovesTheKey) {
  commontest::Sandbox box;
  const std::wstring file = box.Path(L"Varnel.ini");
  ASSERT_TRUE(profile::WriteProfileText(file, L"Button1", L"A", L"x"));
  ASSERT_TRUE(profile::WriteProfileText(file, L"Button1", L"B", L""));
  ASSERT_TRUE(profile::WriteProfileText(file, L"Button1", L"C", L"z"));
  ASSERT_TRUE(profile::WriteProfileText(file, L"Button1", L"A", std::nullopt));
  EXPECT_EQ(profile::ReadProfileText(file, L"Button1", L"A"), L"");
  EXPECT_EQ(profile::ReadProfileText(file, L"Button1", std::nullopt), L"B\0C\0"s);
  EXPECT_EQ(profile::ReadProfileText(file, L"Button1", L"C"), L"z");
}

// Key names come back in file order, each followed by NUL; values, keys and sections go through
// the ANSI code page, so Japanese texts land in the file as Shift-JIS.
TEST(Profile, KeyNamesInFileOrderAndAnsiText) {
  commontest::Sandbox box;
  const std::wstring file = box.Path(L"Varnel.ini");
  for (const wchar_t* key : {L"b", L"a", L"10", L"9", L"キー"}) {
    ASSERT_TRUE(profile::WriteProfileText(file, L"Button7", key, L"値"));
  }
  EXPECT_EQ(profile::ReadProfileText(file, L"Button7", std::nullopt), L"b\0a\0" L"10\0" L"9\0キー\0"s);
  EXPECT_EQ(profile::ReadProfileText(file, L"Button7", L"キー"), L"値");
  EXPECT_NE(box.ReadFile(L"Varnel.ini").find("\x83\x4C\x81\x5B=\x92\x6C"), std::string::npos);
}

// Missing file, section or key read as empty, in both programs' forms.
TEST(Profile, MissingReadsEmpty) {
  commontest::Sandbox box;
  const std::wstring file = box.Path(L"x.ini");
  EXPECT_EQ(profile::ReadProfileText(file, L"S", L"k"), L"");
  EXPECT_EQ(profile::ReadProfileText(file, L"S", std::nullopt), L"");
  EXPECT_EQ(profile::LauncherProfileRead(file, L"S", L"k"), L"");
  ASSERT_TRUE(profile::LauncherProfileWrite(file, L"S", L"k", L"v"));
  EXPECT_EQ(profile::ReadProfileText(file, L"T", L"k"), L"");
  EXPECT_EQ(profile::ReadProfileText(file, L"S", L"other"), L"");
  EXPECT_EQ(profile::LauncherProfileRead(file, L"S", L"k"), L"v");
}

// The 512-character buffer: a value is cut to 511 characters, never written past.
TEST(Profile, LongValueIsCut) {
  commontest::Sandbox box;
  const std::wstring file = box.Path(L"long.ini");
  ASSERT_TRUE(profile::LauncherProfileWrite(file, L"S", L"k", std::wstring(2000, L'v')));
  EXPECT_EQ(profile::ReadProfileText(file, L"S", L"k"), std::wstring(511, L'v'));
  EXPECT_EQ(profile::LauncherProfileRead(file, L"S", L"k"), std::wstring(511, L'v'));
}

// The key list is never cut: a section whose key names take far more than 512 characters (and
// one whose list ends just at the first buffer's edge) comes back whole, in file order.
TEST(Profile, KeyListOfAnyLengthComesBackWhole) {
  commontest::Sandbox box;
  const std::wstring file = box.Path(L"keys.ini");
  for (std::size_t keys : {1u, 51u, 1000u}) {
    SCOPED_TRACE(keys);
    const std::wstring section = L"S" + std::to_wstring(keys);
    std::wstring expected;
    for (std::size_t i = 0; i < keys; ++i) {
      wchar_t name[16];
      std::swprintf(name, 16, L"key%06zu", i);  // 9 characters + NUL: 51 keys fill 510
      ASSERT_TRUE(profile::WriteProfileText(file, section, name, L"v"));
      expected += name;
      expected.push_back(L'\0');
    }
    EXPECT_EQ(profile::ReadProfileText(file, section, std::nullopt), expected);
  }
}

}  // namespace
