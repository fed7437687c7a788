#include <gtest/gtest.h>

#include <string>

#include "tools/sweeper2/target_syntax.h"

namespace {

TEST(SplitTarget, AcceptsOrRefusesForItsReason) {
  struct Case {
    std::wstring argument;
    int code;
    std::wstring folder, pattern;
  } cases[] = {
      {L"E:\\*.*", sweeper::kDone, L"E:\\", L"*.*"},
      {L"c:\\Users\\op\\medium dir\\*.*", sweeper::kDone, L"c:\\Users\\op\\medium dir\\", L"*.*"},
      {L"\\\\server\\share\\*.*", sweeper::kDone, L"\\\\server\\share\\", L"*.*"},
      {L"*.*", sweeper::kBadCommandLine, L"", L""},
      {L"C:\\medium\\", sweeper::kBadCommandLine, L"", L""},
      {L"C:\\medium\\a:b", sweeper::kBadCommandLine, L"", L""},
      {L"C:\\medium\\*\"x", sweeper::kBadCommandLine, L"", L""},  // would not survive being handed on quoted
      {L"medium\\*.*", sweeper::kRefusedFolder, L"", L""},
      {L"\\medium\\*.*", sweeper::kRefusedFolder, L"", L""},
      {L"1:\\medium\\*.*", sweeper::kRefusedFolder, L"", L""},
      {L"C:\\medium\\..\\*.*", sweeper::kRefusedFolder, L"", L""},
      {L"C:\\.\\*.*", sweeper::kRefusedFolder, L"", L""},
      {L"C:\\a\\\\b\\*.*", sweeper::kRefusedFolder, L"", L""},
      {L"C:\\a/b\\*.*", sweeper::kRefusedFolder, L"", L""},
      {L"C:\\a\"b\\*.*", sweeper::kRefusedFolder, L"", L""},
      {L"\\\\\\server\\share\\*.*", sweeper::kRefusedFolder, L"", L""},  // empty server name
  };
  for (const auto& c : cases) {
    sweeper::Target t;
    const int code = sweeper::SplitTarget(c.argument, t);
    EXPECT_EQ(code, c.code) << c.argument.size();
    if (code == sweeper::kDone) {
      EXPECT_EQ(t.folder, c.folder);
      EXPECT_EQ(t.pattern, c.pattern);
    }
  }
}

}  // namespace
