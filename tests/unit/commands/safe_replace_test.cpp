// Temporary names beside a destination, and a copy whose temporary name needs the long form.
#include "setup/commands/safe_replace.h"

#include <gtest/gtest.h>

#include "common/text.h"
#include "fake_operator.h"
#include "sandbox.h"
#include "setup/commands/file_ops.h"

namespace {

using cmdtest::ReadBytes;
using cmdtest::Sandbox;

// The temporary lies in the destination's own folder, written as the destination writes it: a
// drive root gets one backslash, a drive-relative name stays drive-relative, and a path too long
// for the plain form becomes "\\?\" or "\\?\UNC\" without a doubled separator.
TEST(SafeReplaceTempName, BesideTheDestination) {
  const std::wstring longFolder(270, L'n');
  const struct {
    std::wstring destination, prefix;
  } cases[] = {
      {L"C:\\x.dat", L"C:\\~SH"},
      {L"C:x.dat", L"C:~SH"},
      {L"D:\\dir\\sub\\x.dat", L"D:\\dir\\sub\\~SH"},
      {L"\\\\srv\\share\\x.dat", L"\\\\srv\\share\\~SH"},
      {L"C:\\" + longFolder + L"\\x", L"\\\\?\\C:\\" + longFolder + L"\\~SH"},
      {L"\\\\srv\\share\\" + longFolder + L"\\x", L"\\\\?\\UNC\\srv\\share\\" + longFolder + L"\\~SH"},
      {L"\\\\?\\D:\\" + longFolder + L"\\x", L"\\\\?\\D:\\" + longFolder + L"\\~SH"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(text::ToAnsi(c.destination.substr(0, 30)));
    const std::wstring temp = safereplace::TempBeside(c.destination, 0);
    EXPECT_EQ(temp.substr(0, c.prefix.size()), c.prefix) << text::ToAnsi(temp);
    EXPECT_EQ(temp.size(), c.prefix.size() + 10) << text::ToAnsi(temp);  // 6 hex digits and ".tmp"
    EXPECT_EQ(temp.substr(temp.size() - 4), L".tmp");
    EXPECT_NE(safereplace::TempBeside(c.destination, 1), temp);
  }
}

// A destination just short of the path limit: its temporary name is longer than the limit, and
// the copy still replaces it.
TEST(SafeReplaceTempName, CopyNearThePathLimit) {
  Sandbox box;
  const std::wstring source = box.Write(L"src.dat", "new");
  const std::wstring folder = box.Folder(std::wstring(240 - box.Root().size(), L'f'));
  const std::wstring destination = folder + std::wstring(MAX_PATH - 1 - folder.size(), L'd');
  ASSERT_EQ(destination.size(), std::size_t{MAX_PATH - 1});
  HANDLE h = CreateFileW(destination.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  fakes::FakeOperator ui;
  std::wstring pending;
  ASSERT_TRUE(fileops::CopyOneFile(source, destination, false, ui, pending)) << text::ToAnsi(pending);
  EXPECT_EQ(ReadBytes(destination), "new");
  EXPECT_EQ(cmdtest::Names(folder).size(), 1u);
}

}  // namespace
