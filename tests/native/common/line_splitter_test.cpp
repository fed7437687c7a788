#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/list_reader.h"

namespace {

using Lines = std::vector<std::string>;

Lines SplitInChunks(std::string_view data, std::size_t chunk) {
  Lines lines;
  listfile::LineSplitter splitter([&lines](std::string_view line) {
    lines.emplace_back(line);
    return true;
  });
  for (std::size_t i = 0; i < data.size(); i += chunk) {
    if (!splitter.Feed(data.substr(i, chunk))) break;
  }
  splitter.Finish();
  return lines;
}

// Every rule must hold whatever the chunk boundaries are (a CR LF split across two reads above all).
Lines Split(std::string_view data) {
  const Lines whole = SplitInChunks(data, data.size() + 1);
  for (std::size_t chunk : {1u, 2u, 3u, 7u}) {
    EXPECT_EQ(SplitInChunks(data, chunk), whole) << "chunk size " << chunk;
  }
  return whole;
}

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

// A line ends at LF or CR LF; a lone CR is dropped; byte 26 ends the file; a last line without a
// break counts; a trailing break yields no extra empty line.
TEST(LineSplitter, LineEndRules) {
  const struct {
    std::string in;
    Lines out;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"\n\n", {"", ""}},
      {"\r\n", {""}},
      {"a\rb\n", {"ab"}},           // CR inside a line is dropped
      {"a\r\rb", {"ab"}},
      {"a\r\r\n", {"a"}},           // first CR dropped, second one ends the line with LF
      {"a\n\rb", {"a", "b"}},
      {"a\r", {"a"}},               // CR at the end of the file is dropped
      {"a\x1A" "b\nc\n", {"a"}},    // Ctrl+Z ends the file; the text before it is the last line
      {"a\n\x1A" "b", {"a"}},
      {"\x1A", {}},
      {"a\r\x1A\n", {"a"}},
      {"\xEF\xBB\xBF" "x\n", {"\xEF\xBB\xBF" "x"}},  // no byte-order mark handling
  };
  for (const auto& c : cases) EXPECT_EQ(Split(c.in), c.out) << testing::PrintToString(c.in);
}

// A file of only CRs holds no line break: one empty last line, however many CRs.
TEST(LineSplitter, OnlyCarriageReturns) {
  EXPECT_EQ(Split(std::string(100000, '\r')), Lines{""});
  EXPECT_EQ(Split(std::string(3, '\r') + "\n"), Lines{""});
}

// NUL bytes and every other byte value except CR, LF and 26 are line content.
TEST(LineSplitter, BinaryAndNulBytesAreContent) {
  std::string all;
  for (int b = 0; b < 256; ++b) {
    if (b != '\r' && b != '\n' && b != 26) all.push_back(static_cast<char>(b));
  }
  EXPECT_EQ(Split(all + "\n" + all), (Lines{all, all}));
  EXPECT_EQ(Split(Bytes({0, 0, '\n', 0})), (Lines{Bytes({0, 0}), Bytes({0})}));
  EXPECT_EQ(Split(Bytes({0x82, 0xA0, '\r', '\n', 0x81})), (Lines{Bytes({0x82, 0xA0}), Bytes({0x81})}));
}

// Lines of any length: a 50 MB line arrives whole, fed in 64 KiB reads as the file reader does.
TEST(LineSplitter, FiftyMegabyteLine) {
  const std::size_t size = 50u * 1024 * 1024;
  std::string data(size, 'x');
  data[12345] = '\r';  // dropped
  data += "\r\nend";
  std::size_t lines = 0, firstSize = 0;
  std::string last;
  listfile::LineSplitter splitter([&](std::string_view line) {
    if (++lines == 1) firstSize = line.size();
    last = line;
    return true;
  });
  for (std::size_t i = 0; i < data.size(); i += 65536) splitter.Feed(std::string_view(data).substr(i, 65536));
  splitter.Finish();
  EXPECT_EQ(lines, 2u);
  EXPECT_EQ(firstSize, size - 1);
  EXPECT_EQ(last, "end");
}

// With a limit, a line of exactly the limit arrives; one byte more stops the splitter before that
// line is handed over, whatever the chunks, and nothing after it arrives either. Lines before it
// have arrived. CRs that are dropped do not count.
TEST(LineSplitter, LineLimit) {
  constexpr std::size_t kLimit = 10;
  const struct {
    std::string in;
    Lines out;
    bool overlong;
  } cases[] = {
      {"0123456789\nb\n", {"0123456789", "b"}, false},
      {"0123456789", {"0123456789"}, false},
      {"01234\r56789\r\n", {"0123456789"}, false},
      {"a\n0123456789X\nb\n", {"a"}, true},
      {"a\n0123456789X", {"a"}, true},
      {"01234567890123456789\n", {}, true},
  };
  for (const auto& c : cases) {
    for (std::size_t chunk : {1u, 3u, 64u}) {
      SCOPED_TRACE(testing::PrintToString(c.in) + " in chunks of " + std::to_string(chunk));
      Lines lines;
      listfile::LineSplitter splitter(
          [&lines](std::string_view line) {
            lines.emplace_back(line);
            return true;
          },
          kLimit);
      bool more = true;
      for (std::size_t i = 0; more && i < c.in.size(); i += chunk) more = splitter.Feed(std::string_view(c.in).substr(i, chunk));
      splitter.Finish();
      EXPECT_EQ(lines, c.out);
      EXPECT_EQ(splitter.Overlong(), c.overlong);
      EXPECT_EQ(more, !c.overlong);
    }
  }
}

// A NUL byte ends what the programs use of a line; a line without one stays whole.
TEST(CutAtNul, KeepsTheTextBeforeTheFirstNul) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"Copy=a.txt", "Copy=a.txt"},
      {Bytes({'C', 'o', 'p', 'y', '=', 'a', 0, 'b'}), "Copy=a"},
      {Bytes({0, 'x'}), ""},
      {Bytes({'a', 0, 0, 'b', 0}), "a"},
      {Bytes({0x82, 0xA0, 0}), Bytes({0x82, 0xA0})},
  };
  for (const auto& c : cases) EXPECT_EQ(listfile::CutAtNul(c.in), c.out) << testing::PrintToString(c.in);
}

// The sink ends the reading: no further line, Feed reports it, Finish adds nothing.
TEST(LineSplitter, SinkStopsTheReading) {
  Lines lines;
  listfile::LineSplitter splitter([&lines](std::string_view line) {
    lines.emplace_back(line);
    return line != "stop";
  });
  EXPECT_TRUE(splitter.Feed("a\n"));
  EXPECT_FALSE(splitter.Feed("stop\nb\nc"));
  EXPECT_FALSE(splitter.Feed("d\n"));
  splitter.Finish();
  EXPECT_EQ(lines, (Lines{"a", "stop"}));
}

}  // namespace
