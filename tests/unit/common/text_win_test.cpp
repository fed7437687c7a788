#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "common/text.h"

namespace {

// Conversions use the ANSI code page (932 in the test prefix) both ways.
TEST(TextWin, AnsiConversions) {
  ASSERT_EQ(GetACP(), 932u);
  EXPECT_EQ(text::ToAnsi(L"テスト表示ｱ"), "\x83\x65\x83\x58\x83\x67\x95\x5C\x8E\xA6\xB1");
  EXPECT_EQ(text::FromAnsi("\x83\x65\x83\x58\x83\x67\x95\x5C\x8E\xA6\xB1"), L"テスト表示ｱ");
  EXPECT_EQ(text::ToAnsi(L""), "");
  EXPECT_EQ(text::FromAnsi(""), L"");
  EXPECT_EQ(text::FromAnsi(std::string("a\0b", 3)), std::wstring(L"a\0b", 3));  // NUL is a character
  // A character outside the code page becomes a substitute, not nothing.
  EXPECT_EQ(text::ToAnsi(L"\x0E01").size(), 1u);
}

// Locale upper-casing also changes letters beyond a to z; the length stays.
TEST(TextWin, UpperLocale) {
  EXPECT_EQ(text::UpperLocale(L"abc.exe"), L"ABC.EXE");
  EXPECT_EQ(text::UpperLocale(L"ａｂ"), L"ＡＢ");
  EXPECT_EQ(text::UpperLocale(L"テスト"), L"テスト");
}

}  // namespace
