// An append whose later block fails to write (Windows' full disk; Wine writes short instead, so
// only the test build's seam reaches this path): the destination keeps its old bytes, its
// end-of-file mark and its last-write time, and the message names it.
#include <gtest/gtest.h>
#include <windows.h>

#include "fake_operator.h"
#include "sandbox.h"
#include "setup/commands/file_ops.h"

namespace {

using cmdtest::ReadBytes;
using cmdtest::Sandbox;

FILETIME LastWrite(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  EXPECT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data));
  return data.ftLastWriteTime;
}

TEST(CommandsAppendFault, FailedSecondWriteLeavesTheDestination) {
  const struct {
    const char* what;
    std::string destination;
  } cases[] = {
      {"with its end-of-file mark", std::string("head\x1A")},
      {"without a mark", "head"},
  };
  Sandbox box;
  const std::wstring src = box.Write(L"src.txt", std::string(fileops::kAppendBlock * 2 + 10, 's'));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring dst = box.Write(L"dst.txt", c.destination);
    // A last-write time of 2020, which the failed append must leave as it is.
    HANDLE h = CreateFileW(dst.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    const FILETIME old{0x3B4A8000u, 0x01D5C03Bu};
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &old));
    CloseHandle(h);

    int asked = 0;
    fileops::appendWriteForTest = [&](int write) {
      asked = write;
      return write != 2;
    };
    fakes::FakeOperator ui;
    std::wstring pending;
    const bool done = fileops::CopyOneFile(src, dst, true, ui, pending);
    fileops::appendWriteForTest = nullptr;
    EXPECT_FALSE(done);
    EXPECT_EQ(asked, 2);
    const std::string bytes = ReadBytes(dst);
    EXPECT_EQ(bytes.size(), c.destination.size());
    EXPECT_TRUE(bytes == c.destination);
    const FILETIME now = LastWrite(dst);
    EXPECT_EQ(CompareFileTime(&now, &old), 0);
    EXPECT_EQ(pending.rfind(L"(" + dst + L")", 0), 0u) << std::string(pending.begin(), pending.end());
    EXPECT_FALSE(ui.animationRunning);
  }
}

}  // namespace
