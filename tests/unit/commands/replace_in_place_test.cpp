// Replacing an existing file through a temporary one: the copy still refuses what the platform's
// copy refused (a system file), the replaced file keeps what it is besides its content, and the
// project-file copy bounds its lines and leaves no temporary file behind.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <string>

#include "common/text.h"
#include "fake_operator.h"
#include "sandbox.h"
#include "setup/commands/file_ops.h"
#include "setup/commands/runtime_prep.h"

namespace {

using cmdtest::Exists;
using cmdtest::ReadBytes;
using cmdtest::Sandbox;

int TempFilesIn(const std::wstring& folder) {
  WIN32_FIND_DATAW f;
  HANDLE h = FindFirstFileW((folder + L"~SH*.tmp").c_str(), &f);
  if (h == INVALID_HANDLE_VALUE) return 0;
  int n = 0;
  do ++n;
  while (FindNextFileW(h, &f));
  FindClose(h);
  return n;
}

ULONGLONG CreationTime(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
  return (ULONGLONG{data.ftCreationTime.dwHighDateTime} << 32) | data.ftCreationTime.dwLowDateTime;
}

// The copy refuses to replace a read-only, hidden or system file, as the platform's copy did
// before copies went through a temporary file; the file stays as it was.
TEST(ReplaceInPlace, CopyRefusesProtectedDestinations) {
  for (const DWORD attribute : {FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM}) {
    SCOPED_TRACE(attribute);
    Sandbox box;
    const std::wstring source = box.Write(L"new.dat", "new");
    const std::wstring destination = box.Write(L"old.dat", "old");
    ASSERT_TRUE(SetFileAttributesW(destination.c_str(), attribute | FILE_ATTRIBUTE_ARCHIVE));
    fakes::FakeOperator ui;
    std::wstring pending;
    EXPECT_FALSE(fileops::CopyOneFile(source, destination, false, ui, pending));
    EXPECT_FALSE(pending.empty());
    EXPECT_EQ(ReadBytes(destination), "old");
    EXPECT_EQ(GetFileAttributesW(destination.c_str()), attribute | FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(TempFilesIn(box.Root()), 0);
  }
}

// A replaced file keeps its creation time (it is the same file with new content, as after an
// overwrite; its security descriptor and streams stay likewise) and ends with the archive
// attribute alone; the project file likewise. Run it on Windows: Wine keeps no creation time of
// its own (it reports the Unix times) and replaces a file by a rename whatever the call.
TEST(ReplaceInPlace, DISABLED_ReplacedFileKeepsItsIdentity) {
  Sandbox box;
  const std::wstring source = box.Write(L"new.dat", "new");
  const std::wstring destination = box.Write(L"old.dat", "old");
  const std::wstring project = box.Write(L"old.prj", "[PROJECT]\r\nA=1\r\n");
  const std::wstring projectSource = box.Write(L"new.prj", "[PROJECT]\r\nA=2\r\n");
  FILETIME past{};
  past.dwHighDateTime = 0x01C00000;  // a creation time no new file would get
  for (const std::wstring& path : {destination, project}) {
    HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetFileTime(h, &past, nullptr, nullptr));
    CloseHandle(h);
  }
  ASSERT_TRUE(SetFileAttributesW(destination.c_str(), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED));

  fakes::FakeOperator ui;
  std::wstring pending;
  ASSERT_TRUE(fileops::CopyOneFile(source, destination, false, ui, pending)) << text::ToAnsi(pending);
  EXPECT_EQ(ReadBytes(destination), "new");
  EXPECT_EQ(CreationTime(destination), ULONGLONG{past.dwHighDateTime} << 32) << "the copy made a new file";
  EXPECT_EQ(GetFileAttributesW(destination.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));

  setup::MacroTable macros;
  ASSERT_TRUE(runtimeprep::CopyProjectFile(projectSource, project, macros, ui, pending)) << text::ToAnsi(pending);
  EXPECT_EQ(ReadBytes(project), "[PROJECT]\r\nA=2\r\n");
  EXPECT_EQ(CreationTime(project), ULONGLONG{past.dwHighDateTime} << 32) << "the project copy made a new file";
  EXPECT_EQ(TempFilesIn(box.Root()), 0);
}

// A project file with a line of more than 4 MiB is damage: refused with the input
// error (the runtime preparation names the destination), the old project file kept, no temporary file left.
TEST(ReplaceInPlace, ProjectFileLineIsBounded) {
  Sandbox box;
  const std::wstring source = box.Write(L"new.prj", "[PROJECT]\r\nA=" + std::string((4u << 20) + 1, 'x') + "\r\n");
  const std::wstring destination = box.Write(L"old.prj", "[PROJECT]\r\nA=1\r\n");
  fakes::FakeOperator ui;
  std::wstring pending;
  setup::MacroTable macros;
  EXPECT_FALSE(runtimeprep::CopyProjectFile(source, destination, macros, ui, pending));
  EXPECT_EQ(pending, L"入力値が無効です。");
  EXPECT_EQ(ReadBytes(destination), "[PROJECT]\r\nA=1\r\n");
  EXPECT_EQ(TempFilesIn(box.Root()), 0);
}

}  // namespace
