#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/control/command_line.h"

namespace {

using Args = std::vector<std::wstring>;

struct SplitCase {
  const wchar_t* line;
  Args expected;
};

// Arguments after the program path, as the setup engine counts them.
TEST(CommandLineSplit, CountsAndTextsFollowTheRules) {
  const SplitCase cases[] = {
      // No arguments: interactive run.
      {L"Stagehand.exe", {}},
      {L"\"C:\\Program Files\\Stagehand.exe\"", {}},
      {L"Stagehand.exe   \t ", {}},
      // The launcher's three arguments, the result file quoted.
      {L"STAGEHAND.EXE C:\\ \"C:\\My Temp\\result.ini\" 1", {L"C:\\", L"C:\\My Temp\\result.ini", L"1"}},
      // Every character up to code 32 separates, in runs.
      {L"S.exe\t00\x01\x1f\r\n x.ini\x20\x20 2", {L"00", L"x.ini", L"2"}},
      // A quoted stretch may sit inside an argument; the quotes are dropped.
      {L"S.exe a\"b c\"d", {L"ab cd"}},
      {L"S.exe \"a\"\"b\"", {L"ab"}},
      // An empty pair where an argument would begin is no argument: a launcher list without a log
      // path gives two arguments, which the engine refuses.
      {L"S.exe 00 \"\" 1", {L"00", L"1"}},
      {L"S.exe \"\"\"\" \"\" 00", {L"00"}},
      {L"S.exe 00 \"\"", {L"00"}},
      // An empty pair inside an argument belongs to it and adds nothing.
      {L"S.exe a\"\"b", {L"ab"}},
      // An unterminated quote runs to the end of the line.
      {L"S.exe \"C:\\a b", {L"C:\\a b"}},
      {L"S.exe x \"", {L"x", L""}},
      // Full-width characters are text, not separators.
      {L"S.exe 　d:", {L"　d:"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cmdline::ProgramArguments(c.line), c.expected) << std::wstring(c.line).size();
  }
}

// The program path itself is split by the same rules, quotes and all.
TEST(CommandLineSplit, ProgramPathIsTheFirstItem) {
  const Args all = cmdline::SplitCommandLine(L"\"C:\\a b\\Stagehand.exe\" 00 r 1");
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0], L"C:\\a b\\Stagehand.exe");
  EXPECT_TRUE(cmdline::SplitCommandLine(L"").empty());
  EXPECT_TRUE(cmdline::ProgramArguments(L"").empty());
}

}  // namespace
