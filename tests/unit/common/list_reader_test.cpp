#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/error_text.h"
#include "common/list_reader.h"
#include "sandbox.h"

namespace {

using Lines = std::vector<std::wstring>;

int Read(const std::wstring& path, Lines& lines) {
  return listfile::ReadListFile(path, [&lines](const std::wstring& line) {
    lines.push_back(line);
    return true;
  });
}

TEST(ReadListFile, ConvertsCp932LinesUntrimmed) {
  ASSERT_EQ(GetACP(), 932u) << "the test prefix runs with the Japanese ANSI code page";
  commontest::Sandbox box;
  // "テスト", "表示" and "ソ" (trail byte 0x5C, the backslash) in Shift-JIS; CR LF, LF, a lone CR,
  // blanks kept for the caller to trim, Ctrl+Z ending the file.
  const std::string bytes =
      "[SETUP]\r\n"
      "  TITLE=\x83\x65\x83\x58\x83\x67 \r\n"
      "MESS=\x95\x5C\x8E\xA6\n"
      "X=\x83\x5C\rY\r\n"
      "\x1A" "BEHIND=1\r\n";
  const std::wstring path = box.WriteFile(L"Stagehand.lst", bytes);
  Lines lines;
  EXPECT_EQ(Read(path, lines), 0);
  EXPECT_EQ(lines, (Lines{L"[SETUP]", L"  TITLE=テスト ", L"MESS=表示", L"X=ソY"}));
}

// Conversion is per line, not per read: a double-byte character across a 64 KiB read boundary
// stays whole, and a long line arrives in one piece.
TEST(ReadListFile, LongLineAcrossReads) {
  commontest::Sandbox box;
  std::string bytes = "A";
  for (int i = 0; i < 100000; ++i) bytes += "\x82\xA0";  // あ
  bytes += "\r\nlast";
  const std::wstring path = box.WriteFile(L"long.lst", bytes);
  Lines lines;
  EXPECT_EQ(Read(path, lines), 0);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], L"A" + std::wstring(100000, L'あ'));
  EXPECT_EQ(lines[1], L"last");
}

// A NUL byte ends what is used of a line, in every line; the next line is read as usual.
TEST(ReadListFile, NulByteCutsTheLine) {
  using namespace std::string_literals;
  commontest::Sandbox box;
  const std::wstring path = box.WriteFile(L"cut.lst", "Copy=a\0b.txt\r\n\0hidden\r\nlast\0\0\n\x83\x65\0\x83\x58"s);
  Lines lines;
  EXPECT_EQ(Read(path, lines), 0);
  EXPECT_EQ(lines, (Lines{L"Copy=a", L"", L"last", L"テ"}));
}

// A line longer than the limit ends the reading with 106 (invalid input), after the lines before
// it; a file of one 3 GB line (sparse, all NUL bytes) is refused at once instead of being held in
// memory. A line of exactly the limit is read.
TEST(ReadListFile, OverlongLineIsRefused) {
  commontest::Sandbox box;
  Lines lines;
  const std::string limit(listfile::kMaxLineBytes, 'x');
  EXPECT_EQ(Read(box.WriteFile(L"limit.lst", "a\r\n" + limit + "\r\nb"), lines), 0);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].size(), listfile::kMaxLineBytes);

  lines.clear();
  EXPECT_EQ(Read(box.WriteFile(L"over.lst", "a\r\n" + limit + "x\r\nb\r\n"), lines), errtext::kInvalidInput);
  EXPECT_EQ(lines, Lines{L"a"});

  const std::wstring huge = box.Path(L"huge.lst");
  HANDLE h = CreateFileW(huge.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD unused = 0;
  DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &unused, nullptr);
  LARGE_INTEGER size;
  size.QuadPart = 3LL * 1024 * 1024 * 1024;
  const bool made = SetFilePointerEx(h, size, nullptr, FILE_BEGIN) && SetEndOfFile(h);
  CloseHandle(h);
  ASSERT_TRUE(made) << "no 3 GB file on this drive";
  lines.clear();
  const ULONGLONG start = GetTickCount64();
  EXPECT_EQ(Read(huge, lines), errtext::kInvalidInput);
  EXPECT_LT(GetTickCount64() - start, 5000u) << "the reader went on past the limit";
  EXPECT_TRUE(lines.empty());
  DeleteFileW(huge.c_str());
}

TEST(ReadListFile, CallerStopsTheReading) {
  commontest::Sandbox box;
  const std::wstring path = box.WriteFile(L"stop.lst", "a\r\n[COMMAND1]\r\nb\r\n");
  Lines lines;
  EXPECT_EQ(listfile::ReadListFile(path,
                                   [&lines](const std::wstring& line) {
                                     lines.push_back(line);
                                     return line != L"[COMMAND1]";
                                   }),
            0);
  EXPECT_EQ(lines, (Lines{L"a", L"[COMMAND1]"}));
}

// Failures give the system's code; nothing is handed to the caller.
TEST(ReadListFile, OpenFailuresGiveTheirCode) {
  commontest::Sandbox box;
  CreateDirectoryW(box.Path(L"folder").c_str(), nullptr);
  const struct {
    std::wstring path;
    int code;
  } cases[] = {
      {box.Path(L"missing.lst"), ERROR_FILE_NOT_FOUND},
      {box.Path(L"nofolder\\x.lst"), ERROR_PATH_NOT_FOUND},
      {box.Path(L"folder"), ERROR_ACCESS_DENIED},  // a folder cannot be read as a file
  };
  for (const auto& c : cases) {
    Lines lines;
    EXPECT_EQ(Read(c.path, lines), c.code) << testing::PrintToString(c.path);
    EXPECT_TRUE(lines.empty());
  }
}

// Read sharing: a file another program holds open for reading is read; one held exclusively, or
// open for writing, fails with the sharing violation code, which has a system text.
TEST(ReadListFile, SharingWithOtherHandles) {
  commontest::Sandbox box;
  const std::wstring path = box.WriteFile(L"shared.lst", "x=1\r\n");
  const struct {
    DWORD access, share;
    int code;
  } cases[] = {
      {GENERIC_READ, FILE_SHARE_READ, 0},
      {GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, ERROR_SHARING_VIOLATION},
      {GENERIC_READ, 0, ERROR_SHARING_VIOLATION},
  };
  for (const auto& c : cases) {
    HANDLE other = CreateFileW(path.c_str(), c.access, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    Lines lines;
    EXPECT_EQ(Read(path, lines), c.code) << "access " << c.access << " share " << c.share;
    EXPECT_EQ(lines.size(), c.code == 0 ? 1u : 0u);
    CloseHandle(other);
  }
  EXPECT_FALSE(errtext::IoErrorMessage(ERROR_SHARING_VIOLATION).empty());
  EXPECT_NE(errtext::IoErrorMessage(ERROR_SHARING_VIOLATION), L"その他のエラーが発生しました。");
}

}  // namespace
