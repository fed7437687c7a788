#include <gtest/gtest.h>

#include <string>

#include "common/scrambler.h"

namespace {

int Digit(std::size_t i) { return scrambler::ScrambleKey()[i % 10] - '0'; }

TEST(Scrambler, KeyIsTenDigits) {
  const auto key = scrambler::ScrambleKey();
  ASSERT_EQ(key.size(), 10u);
  for (char c : key) EXPECT_TRUE(c >= '0' && c <= '9');
}

// Byte j is shifted by key digit ((j-1) mod 10)+1: the eleventh byte uses digit 1 again, and the
// arithmetic wraps modulo 256 in both directions.
TEST(Scrambler, ShiftWalksTheKeyCyclically) {
  const std::string zeros(25, '\0');
  const std::string enc = scrambler::ShiftBytes(zeros, true);
  ASSERT_EQ(enc.size(), zeros.size());
  for (std::size_t i = 0; i < enc.size(); ++i) EXPECT_EQ(static_cast<unsigned char>(enc[i]), Digit(i)) << i;
  EXPECT_EQ(enc[10], enc[0]);
  EXPECT_EQ(enc[20], enc[0]);

  const std::string dec = scrambler::ShiftBytes(zeros, false);
  for (std::size_t i = 0; i < dec.size(); ++i) EXPECT_EQ(static_cast<unsigned char>(dec[i]), (256 - Digit(i)) % 256) << i;

  const std::string high(12, '\xFF');
  const std::string wrapped = scrambler::ShiftBytes(high, true);
  for (std::size_t i = 0; i < wrapped.size(); ++i) EXPECT_EQ(static_cast<unsigned char>(wrapped[i]), (255 + Digit(i)) % 256);
}

// Decode undoes encode for every byte value at every key position; empty stays empty.
TEST(Scrambler, ShiftRoundTrip) {
  std::string all;
  for (int round = 0; round < 11; ++round) {
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  }
  EXPECT_EQ(scrambler::ShiftBytes(scrambler::ShiftBytes(all, true), false), all);
  EXPECT_NE(scrambler::ShiftBytes(all, true), all);
  EXPECT_EQ(scrambler::ShiftBytes("", true), "");
}

// The launcher decode takes only the low eight bits of each code unit, walks the same key, and
// turns each byte into text on its own; for ASCII it gives the bytes of the byte-level decode.
TEST(Scrambler, LauncherDecodeMatchesByteDecodeForAscii) {
  const std::string plain = "/P:E:\\DATA\\Varnel 2024";
  const std::string scrambled = scrambler::ShiftBytes(plain, true);
  std::wstring units(scrambled.begin(), scrambled.end());
  for (auto& u : units) u = static_cast<wchar_t>(static_cast<unsigned char>(u));
  const auto asChar = [](char b) { return std::wstring(1, static_cast<wchar_t>(static_cast<unsigned char>(b))); };
  EXPECT_EQ(scrambler::LauncherDecodeUnits(units, asChar), std::wstring(plain.begin(), plain.end()));

  // High bits of a code unit do not take part.
  std::wstring high = units;
  for (auto& u : high) u = static_cast<wchar_t>(u | 0x3000);
  EXPECT_EQ(scrambler::LauncherDecodeUnits(high, asChar), std::wstring(plain.begin(), plain.end()));

  // A byte that gives no text (a lone lead byte) leaves no character.
  const auto dropHigh = [](char b) {
    return static_cast<unsigned char>(b) >= 0x80 ? std::wstring() : std::wstring(1, static_cast<wchar_t>(b));
  };
  const std::string mixed = scrambler::ShiftBytes(std::string("A\x82" "B", 3), true);
  std::wstring mixedUnits;
  for (char c : mixed) mixedUnits.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  EXPECT_EQ(scrambler::LauncherDecodeUnits(mixedUnits, dropHigh), L"AB");
}

}  // namespace
