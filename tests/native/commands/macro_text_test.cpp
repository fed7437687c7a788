#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "setup/commands/macro_text.h"

namespace {

std::wstring Upper(std::wstring_view s) {
  std::wstring out(s);
  for (wchar_t& c : out)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - 32);
  return out;
}

// A code page that maps only ASCII: every other byte turns into "?" on the way to text and back,
// as bytes the system code page has no character for do.
std::wstring FromAscii(std::string_view bytes) {
  std::wstring out;
  for (char c : bytes) out += static_cast<unsigned char>(c) < 0x80 ? static_cast<wchar_t>(c) : L'?';
  return out;
}
std::string ToAscii(std::wstring_view text) {
  std::string out;
  for (wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

setup::MacroTable Table() {
  setup::MacroTable t;
  t.values[setup::kDP] = L"C:\\V\\DATA";
  t.values[setup::kD] = L"C:";
  t.values[setup::kI] = L"C:\\V";
  t.values[setup::kKL] = L"D:";
  t.values[setup::kCH] = L"E:";
  return t;
}

TEST(ReplaceMacroWith, EveryOccurrenceAnyCaseValueNotSearchedAgain) {
  struct Case {
    std::wstring text, name, value, expected;
  } cases[] = {
      {L"$i\\a;$I\\b", L"$I", L"X", L"X\\a;X\\b"},
      {L"$I$I", L"$I", L"$I$I", L"$I$I$I$I"},
      {L"$$II", L"$I", L"", L"$I"},
      {L"no macro", L"", L"X", L"no macro"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(commands::ReplaceMacroWith(c.text, c.name, c.value, Upper), c.expected) << c.text.size();
}

// Which lines get macros, line by line, and which keep their very bytes.
TEST(ProjectFileLines, MacroSectionsOnly) {
  const setup::MacroTable table = Table();
  commands::ProjectFileLines lines(table, {FromAscii, ToAscii, Upper});
  struct Step {
    std::string raw, expected;
  } steps[] = {
      {"top=$I", "top=$I"},                      // before any header
      {"[MDB] $I", "[MDB] C:\\V"},               // the header is expanded too
      {"a=$DP;$D;$KL;$CH", "a=C:\\V\\DATA;C:;D:;E:"},
      {"b=\xA0\xFF", "b=\xA0\xFF"},              // no macro: bytes kept, not turned into "?"
      {"c=$I\xA0", "c=C:\\V?"},                  // expanded lines go through text
      {"[OTHER]", "[OTHER]"},
      {"d=$I", "d=$I"},
      {"[mdb]", "[mdb]"},
      {"e=$i", "e=C:\\V"},
      {"[MDBX]", "[MDBX]"},                      // not a macro header: ends the section
      {"f=$I", "f=$I"},
      {"[Function]x", "[Function]x"},
      {"g=$I", "g=C:\\V"},
      {"", ""},
      {"[MEXPATH]", "[MEXPATH]"},
      {"h=$M;$N", "h=$M;"},                      // "$M" has no name without a [PYXE] section
  };
  for (const auto& s : steps) EXPECT_EQ(std::string(lines.Rewrite(s.raw)), s.expected) << s.raw;
}

}  // namespace
