#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "common/profile.h"
#include "common/scrambler.h"
#include "common/text.h"
#include "sandbox.h"

namespace {

// True when the bytes are a valid CP932 string that converts back to the same bytes: the
// condition under which the setup engine's encode can round-trip.
bool IsCleanAnsi(const std::string& bytes) {
  const int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  return n > 0 && text::ToAnsi(text::FromAnsi(bytes)) == bytes;
}

// Encode then decode gives the text back for ASCII (below 0x77 every scrambled byte stays below
// 0x80) and for Japanese texts whose scrambled bytes form valid Shift-JIS; the scrambled form
// differs from the text; empty stays empty.
TEST(ScramblerWin, EncodeDecodeRoundTrip) {
  for (const std::wstring plain : {L"C:", L"/P:E:\\DATA", L"abcdefghijklmnopqrstuv 0123456789 ABCXYZ_-.\\"}) {
    const std::wstring enc = scrambler::EncodeValue(plain);
    EXPECT_NE(enc, plain);
    EXPECT_EQ(scrambler::DecodeValue(enc), plain);
  }
  int japanese = 0;
  for (const std::wstring plain : {L"あ", L"インストール", L"保険者版", L"都道府県版", L"メンテ", L"市区町村", L"国保組合"}) {
    if (!IsCleanAnsi(scrambler::ShiftBytes(text::ToAnsi(plain), true))) continue;
    ++japanese;
    const std::wstring enc = scrambler::EncodeValue(plain);
    EXPECT_NE(enc, plain);
    EXPECT_EQ(scrambler::DecodeValue(enc), plain) << "text " << japanese;
  }
  EXPECT_GE(japanese, 2) << "too few Japanese texts scramble to valid Shift-JIS with this key";
  EXPECT_EQ(scrambler::EncodeValue(L""), L"");
}

// For ASCII values whose scrambled bytes are below 128 the launcher decode equals DecodeValue.
TEST(ScramblerWin, LauncherDecodeEqualsDecodeForAscii) {
  for (const std::wstring plain : {L"/P:E:\\DATA", L"/p:D:\\", L"F:", L"Varnel client 12345 (long value)"}) {
    const std::wstring enc = scrambler::EncodeValue(plain);
    EXPECT_EQ(scrambler::LauncherDecode(enc), scrambler::DecodeValue(enc));
    EXPECT_EQ(scrambler::LauncherDecode(enc), plain);
  }
}

// Each byte converted alone: a half-width katakana byte is a character, a lone lead byte is none.
TEST(ScramblerWin, LauncherDecodeSingleBytes) {
  const auto key = scrambler::ScrambleKey();
  const auto unitFor = [&key](std::size_t pos, unsigned byte) {
    return static_cast<wchar_t>((byte + static_cast<unsigned>(key[pos % 10] - '0')) & 0xFF);
  };
  std::wstring scrambled;
  scrambled += unitFor(0, 'A');
  scrambled += unitFor(1, 0x82);  // lead byte of あ
  scrambled += unitFor(2, 0xA0);  // its trail byte alone is not a character either in CP932
  scrambled += unitFor(3, 0xB1);  // ｱ
  scrambled += unitFor(4, 'z');
  const std::wstring out = scrambler::LauncherDecode(scrambled);
  EXPECT_EQ(out.substr(0, 1), L"A");
  EXPECT_EQ(out.find(L'あ'), std::wstring::npos);
  EXPECT_NE(out.find(L"ｱz"), std::wstring::npos);
}

class LookupCurrentEntry : public testing::Test {
 protected:
  // Written as the Ini command writes: the encoded value through the ANSI profile interface.
  void Put(const std::wstring& section, const std::wstring& key, const std::wstring& value) {
    ASSERT_TRUE(profile::WriteProfileText(file_, section, key, scrambler::EncodeValue(value)));
  }
  commontest::Sandbox box_;
  std::wstring file_ = box_.Path(L"Varnel.ini");
};

// The ordinally greatest key wins (9 over 10, b over a); "/P:" goes in either case; two
// characters at most.
TEST_F(LookupCurrentEntry, TakesTheGreatestKeyAndItsDrive) {
  Put(L"Button1", L"10", L"/P:X:\\OLD");
  Put(L"Button1", L"9", L"/p:D:\\Varnel");
  Put(L"Button7", L"a", L"/P:E:\\DATA");
  Put(L"Button7", L"b", L"F:\\");
  Put(L"Button2", L"k", L"G");
  EXPECT_EQ(scrambler::LookupCurrentEntry(file_, L"Button1"), L"D:");
  EXPECT_EQ(scrambler::LookupCurrentEntry(file_, L"BUTTON7"), L"F:");
  EXPECT_EQ(scrambler::LookupCurrentEntry(file_, L"Button2"), L"G");
}

// Blanks around the stored value are removed before decoding.
TEST_F(LookupCurrentEntry, TrimsBeforeDecoding) {
  Put(L"Button1", L"x", L"/P:C:");
  const std::wstring stored = profile::ReadProfileText(file_, L"Button1", L"x");
  ASSERT_TRUE(profile::WriteProfileText(file_, L"Button1", L"x", L"\t" + stored + L"\t"));
  EXPECT_EQ(scrambler::LookupCurrentEntry(file_, L"Button1"), L"C:");
}

// Missing file, section or value: empty, no error.
TEST_F(LookupCurrentEntry, EmptyWhenMissing) {
  EXPECT_EQ(scrambler::LookupCurrentEntry(file_, L"Button1"), L"");
  Put(L"Button1", L"1", L"D:");
  EXPECT_EQ(scrambler::LookupCurrentEntry(file_, L"Button7"), L"");
  ASSERT_TRUE(profile::WriteProfileText(file_, L"Button1", L"2", L""));  // greatest key, empty value
  EXPECT_EQ(scrambler::LookupCurrentEntry(file_, L"Button1"), L"");
  EXPECT_EQ(scrambler::LookupCurrentEntry(box_.Path(L"nofolder\\Varnel.ini"), L"Button1"), L"");
}

}  // namespace
