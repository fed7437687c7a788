// Setup lists that do not fit the grammar: the program starts, keeps what fits, never crashes.
#include <gtest/gtest.h>

#include <string>

#include "operator.h"
#include "stagehand_fixture.h"

namespace stagehande2e {
namespace {

std::string Garbage(std::size_t size) {
  std::string bytes;
  unsigned seed = 4711;
  for (std::size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245u + 12345u;
    const char c = static_cast<char>(seed >> 16);
    bytes.push_back(c == 26 ? 'z' : c);  // byte 26 would end the list early
  }
  return bytes;
}

std::string ManyLines(std::size_t count) {
  std::string bytes = "[COMMANDS]\r\n";
  for (std::size_t i = 0; i < count; ++i) bytes += "Copy=$DP\\a.txt,$I\\a.txt\r\n";
  return bytes;
}

TEST_F(StagehandTest, BadSetupListsStillStart) {
  struct Case {
    const char* what;
    std::string list;
  };
  const Case cases[] = {
      {"binary garbage", "[SETUP]\r\nTITLE=bad\r\n" + Garbage(1 << 20)},
      {"a line of the longest length", "[SETUP]\r\nTITLE=bad\r\nMESS=" + std::string((256 << 10) - 5, 'M') + "\r\n"},
      {"100,000 lines", "[SETUP]\r\nTITLE=bad\r\n" + ManyLines(100000)},
  };
  for (const auto& c : cases) {
    WriteListBytes(c.list);
    Start(L"00 " + QuotedResult() + L" 1");
    ASSERT_NE(WaitForSelection(L"bad "), nullptr) << c.what;
    Cancel();
    EXPECT_EQ(ResultCode(L"1"), L"09") << c.what;
  }
}

// A line longer than any entry can be (10 MB, or a file of one multi-gigabyte line) is damage: the
// list is refused with the I/O table's text under "Stagehand.ini" and the run ends with "99",
// instead of the program taking the line into memory (and ending without a word when it cannot).
TEST_F(StagehandTest, OverlongLineRefusesTheList) {
  WriteListBytes("[SETUP]\r\nTITLE=bad\r\nMESS=" + std::string(10 << 20, 'M') + "\r\n");
  Start(L"00 " + QuotedResult() + L" 1");
  HWND box = op::WaitForMessageBox(app.Id(), L"Stagehand.ini", op::Millis(60000));
  ASSERT_NE(box, nullptr) << "no message for the over-long line";
  const op::MessageBoxInfo info = op::ReadMessageBox(box);
  EXPECT_EQ(info.text, L"入力値が無効です。");
  EXPECT_EQ(info.icon, op::BoxIcon::Stop);
  ASSERT_TRUE(op::ClickMessageBoxButton(box, L"OK"));
  ASSERT_TRUE(app.WaitForExit(op::Millis(30000)).has_value());
  EXPECT_EQ(ResultCode(L"1"), L"99");
}

}  // namespace
}  // namespace stagehande2e
