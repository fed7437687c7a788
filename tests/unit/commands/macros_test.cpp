// Path macro expansion of command entries.
#include "setup/commands/macros.h"

#include <gtest/gtest.h>

namespace {

setup::MacroTable SampleMacros() {
  setup::MacroTable m;
  m.values[setup::kDP] = L"E:\\MEDIUM";
  m.values[setup::kD] = L"E:";
  m.values[setup::kID] = L"C:";
  m.values[setup::kI] = L"C:\\APP";
  m.values[setup::kWS] = L"C:\\windows\\system32";
  m.values[setup::kW] = L"C:\\windows";
  m.values[setup::kM] = L"C:\\PYXE";  // name left empty: no [PYXE] section in this run
  m.values[setup::kN] = L"\\\\SRV";
  m.values[setup::kKL] = L"D:";
  m.values[setup::kCH] = L"F:";
  m.values[setup::kTS] = L"D:\\VORNICK_SYS";
  return m;
}

// Longer names before their prefixes, any letter case, "$CH" and undefined "$M" left as written.
TEST(CommandsMacros, ExpandsInTableOrder) {
  const setup::MacroTable macros = SampleMacros();
  const struct {
    const wchar_t* entry;
    const wchar_t* expected;
  } cases[] = {
      {L"Copy=$DP\\a.dat,$I\\a.dat", L"Copy=E:\\MEDIUM\\a.dat,C:\\APP\\a.dat"},
      {L"Copy=$D\\a.dat,$ID\\a.dat", L"Copy=E:\\a.dat,C:\\a.dat"},
      {L"Copy=$dp\\x,$d\\y", L"Copy=E:\\MEDIUM\\x,E:\\y"},
      {L"Exec=$WS\\a.exe $W\\b", L"Exec=C:\\windows\\system32\\a.exe C:\\windows\\b"},
      {L"Copy=$CH\\p.prj,$TS\\p.prj", L"Copy=$CH\\p.prj,D:\\VORNICK_SYS\\p.prj"},
      {L"Exec=$M\\run.exe $N\\share $kl", L"Exec=$M\\run.exe \\\\SRV\\share D:"},
      {L"Copy=a$b.dat", L"Copy=a$b.dat"},
      {L"Pause=$", L"Pause=$"},
      {L"Copy=$I$I", L"Copy=C:\\APPC:\\APP"},
  };
  for (const auto& c : cases) EXPECT_EQ(commands::ExpandCommandMacros(c.entry, macros), c.expected) << c.entry;
}

// Matches run left to right without overlap; the inserted value is not searched again.
TEST(CommandsMacros, ReplaceMacroRules) {
  EXPECT_EQ(commands::ReplaceMacro(L"aaa", L"aa", L"b"), L"ba");
  EXPECT_EQ(commands::ReplaceMacro(L"$D$d", L"$D", L"$D$D"), L"$D$D$D$D");
  EXPECT_EQ(commands::ReplaceMacro(L"x$D", L"", L"v"), L"x$D");
  EXPECT_EQ(commands::ReplaceMacro(L"", L"$D", L"v"), L"");
  // Locale-aware case folding: full-width letters match their other case too.
  EXPECT_EQ(commands::ReplaceMacro(L"＄ａ", L"＄Ａ", L"v"), L"v");
}

}  // namespace
