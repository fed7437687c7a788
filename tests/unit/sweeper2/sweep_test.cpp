// The remover's rules with real folders: what it accepts as its folder, the read-only medium, and
// a removal that stays inside the folder and never follows a link.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tools/sweeper2/sweep.h"
#include "tests/support/test_files.h"

namespace {

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void Touch(const std::wstring& path) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  CloseHandle(f);
}

using testfiles::RemoveTree;

std::wstring SweeperExe() {
  const std::string host = SWEEPER_EXE;
  std::wstring exe = L"T:";
  for (char c : host.substr(std::string(VARNEL_BINARY_DIR).size())) exe += (c == '/') ? L'\\' : static_cast<wchar_t>(c);
  return exe;
}

DWORD RunSweeper(const std::wstring& args) {
  std::wstring line = L"\"" + SweeperExe() + L"\" " + args;
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 999;
  WaitForSingleObject(pi.hProcess, 30000);
  DWORD code = 999;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return code;
}

class Sweeper : public testing::Test {
 protected:
  void SetUp() override {
    base_ = L"D:\\sweep-" + std::to_wstring(GetCurrentProcessId());
    medium_ = base_ + L"\\medium";
    CreateDirectoryW(base_.c_str(), nullptr);
    CreateDirectoryW(medium_.c_str(), nullptr);
  }
  void TearDown() override { RemoveTree(base_); }
  std::wstring base_, medium_;
};

// Only an absolute, existing folder named plainly is accepted: below a drive root, or the root of a
// removable medium.
TEST_F(Sweeper, AcceptedFolders) {
  sweeper::Target t;
  EXPECT_EQ(sweeper::ParseTarget(medium_ + L"\\*.*", t), sweeper::kDone);
  EXPECT_EQ(t.folder, medium_ + L"\\");
  EXPECT_EQ(t.pattern, L"*.*");
  struct Case {
    std::wstring argument;
    int code;
  } cases[] = {
      {L"D:\\*.*", sweeper::kRefusedFolder},
      {L"C:\\*.*", sweeper::kRefusedFolder},
      {L"N:\\*.*", sweeper::kRefusedFolder},
      {L"F:\\*.*", sweeper::kDone},  // the root of a removable medium
      {L"medium\\*.*", sweeper::kRefusedFolder},
      {L"\\medium\\*.*", sweeper::kRefusedFolder},
      {medium_ + L"\\..\\*.*", sweeper::kRefusedFolder},
      {medium_ + L"\\.\\*.*", sweeper::kRefusedFolder},
      {medium_ + L"\\\\*.*", sweeper::kRefusedFolder},
      {medium_ + L"/sub\\*.*", sweeper::kRefusedFolder},
      {medium_ + L"\\missing\\*.*", sweeper::kRefusedFolder},
      {medium_ + L"\\", sweeper::kBadCommandLine},
      {medium_ + L"\\a:b", sweeper::kBadCommandLine},
      {L"*.*", sweeper::kBadCommandLine},
  };
  for (const auto& c : cases) {
    sweeper::Target ignored;
    EXPECT_EQ(sweeper::ParseTarget(c.argument, ignored), c.code) << std::string(c.argument.begin(), c.argument.end());
  }
}

// A CD-ROM drive counts as read-only; a fixed drive does not.
TEST_F(Sweeper, ReadOnlyMedium) {
  EXPECT_FALSE(sweeper::IsReadOnlyMedium(medium_ + L"\\"));
  EXPECT_TRUE(sweeper::IsReadOnlyMedium(L"E:\\"));
  EXPECT_TRUE(sweeper::IsReadOnlyMedium(L"T:\\"));
}

// Files (read-only ones too) and subfolders go; the folder itself, its parent and the skipped
// path stay.
TEST_F(Sweeper, RemovesOnlyInside) {
  Touch(base_ + L"\\beside.txt");
  Touch(medium_ + L"\\Doorman.exe");
  Touch(medium_ + L"\\Doorman.lst");
  Touch(medium_ + L"\\ro.txt");
  SetFileAttributesW((medium_ + L"\\ro.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  CreateDirectoryW((medium_ + L"\\SETUP").c_str(), nullptr);
  CreateDirectoryW((medium_ + L"\\SETUP\\DEEP").c_str(), nullptr);
  Touch(medium_ + L"\\SETUP\\DEEP\\STAGEHAND.EXE");
  Touch(medium_ + L"\\keep.exe");
  sweeper::Target t;
  ASSERT_EQ(sweeper::ParseTarget(medium_ + L"\\*.*", t), sweeper::kDone);
  const int leftOver = sweeper::RemoveMatching(t, medium_ + L"\\KEEP.EXE");
  EXPECT_EQ(leftOver, 0);
  EXPECT_FALSE(Exists(medium_ + L"\\Doorman.exe"));
  EXPECT_FALSE(Exists(medium_ + L"\\ro.txt"));
  EXPECT_FALSE(Exists(medium_ + L"\\SETUP"));
  EXPECT_TRUE(Exists(medium_ + L"\\keep.exe"));
  EXPECT_TRUE(Exists(medium_));
  EXPECT_TRUE(Exists(base_ + L"\\beside.txt"));
}

// A link inside the folder is neither followed nor removed.
TEST_F(Sweeper, LinksAreNotFollowed) {
  const std::wstring outside = base_ + L"\\outside";
  CreateDirectoryW(outside.c_str(), nullptr);
  Touch(outside + L"\\precious.dat");
  // Wine may report success without making a link; only a link that shows as one counts.
  CreateSymbolicLinkW((medium_ + L"\\link").c_str(), outside.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY);
  const DWORD attributes = GetFileAttributesW((medium_ + L"\\link").c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    GTEST_SKIP() << "this system made no symbolic link";
  sweeper::Target t;
  ASSERT_EQ(sweeper::ParseTarget(medium_ + L"\\*.*", t), sweeper::kDone);
  EXPECT_EQ(sweeper::RemoveMatching(t, L""), 1);
  EXPECT_TRUE(Exists(medium_ + L"\\link"));
  EXPECT_TRUE(Exists(outside + L"\\precious.dat"));
}

// The program itself: a read-only medium, a mode other than n and a drive root end at once with
// their exit codes and remove nothing.
TEST_F(Sweeper, ProgramExitCodes) {
  Touch(medium_ + L"\\x.txt");
  CreateDirectoryW(L"E:\\sweepcd", nullptr);
  EXPECT_EQ(RunSweeper(L"E:\\sweepcd\\*.* n"), static_cast<DWORD>(sweeper::kReadOnlyMedium));
  RemoveDirectoryW(L"E:\\sweepcd");
  EXPECT_EQ(RunSweeper(medium_ + L"\\*.* y"), static_cast<DWORD>(sweeper::kBadCommandLine));
  EXPECT_EQ(RunSweeper(L"D:\\*.* n"), static_cast<DWORD>(sweeper::kRefusedFolder));
  EXPECT_TRUE(Exists(medium_ + L"\\x.txt"));
}

}  // namespace
