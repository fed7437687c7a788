// The data backup run through Stagehand.exe itself (BACKUP= entries, automatic run): from a start
// folder and into an install folder that hold blanks, on a full disk, and the window closed while
// a big copy runs. An archiver that throws shows that an escaped exception is reported.
#include <gtest/gtest.h>

#include <string>

#include "install_fixture.h"
#include "tests/support/small_drive.h"

namespace installe2e {
namespace {

constexpr wchar_t kTitle[] = L"退避 ";

// The visible top-level window of the process with this caption. The caption is read with
// GetWindowTextW, which for another process's window asks the system, not the window: during a
// long copy the program handles no messages, and a WM_GETTEXT sent to it would time out.
HWND CaptionedWindowOf(DWORD processId, const wchar_t* caption) {
  struct Search {
    DWORD processId;
    const wchar_t* caption;
    HWND found = nullptr;
  } search{processId, caption};
  EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        wchar_t text[64] = {};
        if (pid != s->processId || !IsWindowVisible(window) || GetWindowTextW(window, text, 64) <= 0 ||
            lstrcmpW(text, s->caption) != 0)
          return TRUE;
        s->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::string Noise(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (char& b : bytes) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<char>(seed >> 16);
  }
  return bytes;
}

std::wstring TempFolder() {
  wchar_t b[MAX_PATH];
  return std::wstring(b, GetTempPathW(MAX_PATH, b));
}

ULONGLONG FileSize(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Runs a program to its end and gives its exit code (or -1).
long RunToEnd(const std::wstring& commandLine) {
  op::Process p = op::Start(commandLine);
  if (!p.Valid()) return -1;
  const auto code = p.WaitForExit(op::Millis(60000));
  return code ? static_cast<long>(*code) : -1;
}

// The operator's data before the install: what the backup must bring back.
struct DataFile {
  const wchar_t* name;
  std::string bytes;
};
std::vector<DataFile> OldData() {
  return {{L"a.DAT", "old a"}, {L"b.DAT", Noise(100000, 7)}, {L"DATA\\台帳 1.TXT", "ledger\r\n"}};
}

class BackupInstallTest : public InstallTest {
 protected:
  // An automatic run on D: from a start folder holding a blank into D:\SALES -WEST\ (HOLDER is
  // upper-cased), backing up into D:\SHE2E BK\ before the Copy replaces a.DAT.
  void RunBackupInstall() {
    UseStartFolder(L"start folder -w");
    for (const wchar_t* folder : {L"D:\\SALES -WEST", L"D:\\SALES -WEST\\DATA", L"D:\\SHE2E BK"})
      ASSERT_TRUE(CreateDirectoryW(folder, nullptr));
    for (const DataFile& f : OldData()) WriteBytes(std::wstring(L"D:\\SALES -WEST\\") + f.name, f.bytes);
    WriteBytes(L"D:\\SALES -WEST\\keep.log", "not saved");
    WriteMedium(L"a.DAT", "new a");
    WriteList(L"[SETUP]\r\nTITLE=退避\r\nHOLDER=Sales -west\\\r\nBACKUPNAME=VARNELBK\r\nBACKUPPATH=SHE2E BK\\\r\n"
              L"BACKUP=*.DAT\r\nBACKUP=DATA\\台帳 1.TXT\r\n[COMMANDS]\r\nCopy=a.DAT\r\n");
    StartAutomatic(L"D:\\");
    if (!app.WaitForExit(op::Millis(60000))) {
      HWND box = op::WaitForMessageBox(app.Id(), L"Stagehand", op::Millis(1000));
      FAIL() << "the run waited: " << (box ? Ansi(op::ReadMessageBox(box).text) : std::string("no box"));
    }
    ASSERT_EQ(ResultCode(), L"00");
  }
};

// The backup is made from the install folder with the blank (not read as a -w switch), lands in
// the backup folder with the blank, and its own program restores the data from before the install.
TEST_F(BackupInstallTest, BackupFromFoldersWithBlanksRestoresTheOldData) {
  RunBackupInstall();
  EXPECT_EQ(ReadBytes(L"D:\\SALES -WEST\\a.DAT"), "new a");
  const std::wstring archive = L"D:\\SHE2E BK\\VARNELBK.EXE";
  ASSERT_TRUE(Exists(archive));
  EXPECT_FALSE(Exists(TempFolder() + L"VARNELBK.LZH"));

  const std::wstring restored = Medium() + L"\\戻し 先";
  ASSERT_EQ(RunToEnd(L"\"" + archive + L"\" /s /d \"" + restored + L"\""), 0);
  for (const DataFile& f : OldData()) EXPECT_EQ(ReadBytes(restored + L"\\" + f.name), f.bytes) << Ansi(f.name);
  EXPECT_FALSE(Exists(restored + L"\\keep.log"));
}

// Not a check of its own: leaves the backup archive and the data it holds on D: for
// stagehand_backup_lhasa.sh, which lists and extracts the archive with lhasa on the host.
TEST_F(BackupInstallTest, DISABLED_BackupForLhasa) {
  RunBackupInstall();
  const std::wstring sample = L"D:\\stagehand_backup_sample";
  RemoveTree(sample);
  ASSERT_TRUE(CreateDirectoryW(sample.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW((sample + L"\\src").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW((sample + L"\\src\\DATA").c_str(), nullptr));
  ASSERT_TRUE(CopyFileW(L"D:\\SHE2E BK\\VARNELBK.EXE", (sample + L"\\VARNELBK.EXE").c_str(), FALSE));
  for (const DataFile& f : OldData()) WriteBytes(sample + L"\\src\\" + f.name, f.bytes);
}

// A backup that fills the disk (the 4 MB drive S: as install and backup drive): the convert's
// failure is shown, the run ends with "99" before any command, and no half-written archive is
// left under its name; the data stays as it was.
TEST_F(InstallTest, BackupOnAFullDiskStopsBeforeInstalling) {
  VARNEL_REQUIRE_SMALL_DRIVE();
  ASSERT_TRUE(CreateDirectoryW(L"S:\\SHE2E", nullptr));
  ASSERT_TRUE(CreateDirectoryW(L"S:\\SHE2E BK", nullptr));
  const std::string data = Noise(1024 * 1024, 11);
  WriteBytes(L"S:\\SHE2E\\big.bin", data);
  ULARGE_INTEGER free{};
  ASSERT_TRUE(GetDiskFreeSpaceExW(L"S:\\", &free, nullptr, nullptr));
  ASSERT_GT(free.QuadPart, 600u * 1024);
  WriteBytes(L"S:\\SHE2E\\filler.bin", std::string(static_cast<std::size_t>(free.QuadPart - 512 * 1024), 'f'));
  WriteMedium(L"a.txt", "A");
  WriteList(L"[SETUP]\r\nTITLE=退避\r\nHOLDER=SHE2E\\\r\nBACKUPNAME=VARNELBK\r\nBACKUPPATH=SHE2E BK\\\r\n"
            L"BACKUP=big.bin\r\n[COMMANDS]\r\nCopy=a.txt\r\n");
  StartAutomatic(L"S:\\");
  const op::MessageBoxInfo info = Answer(L"OK");
  EXPECT_EQ(info.text, L"自己解凍書庫の作成に失敗しました。");
  EXPECT_EQ(info.icon, op::BoxIcon::Stop);
  ASSERT_TRUE(Ended());
  EXPECT_EQ(ResultCode(), L"99");
  EXPECT_FALSE(Exists(L"S:\\SHE2E BK\\VARNELBK.EXE"));
  EXPECT_FALSE(Exists(L"S:\\SHE2E\\a.txt"));
  EXPECT_FALSE(Exists(L"S:\\VORNICK_SYS"));
  EXPECT_FALSE(Exists(TempFolder() + L"VARNELBK.LZH"));
  EXPECT_TRUE(ReadBytes(L"S:\\SHE2E\\big.bin") == data);
}

// The window closed while a big Copy runs: the close writes the code of that moment, the run goes
// on to its end and leaves "00"; the copied file never shows under its real name half-written.
TEST_F(InstallTest, WindowClosedDuringABigCopy) {
  const ULONGLONG size = 1024ull * 1024 * 1024;
  {
    const std::wstring big = Medium() + L"\\big.bin";
    HANDLE h = CreateFileW(big.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size - 1);
    DWORD n = 0;
    const bool made = SetFilePointerEx(h, end, nullptr, FILE_BEGIN) && WriteFile(h, "!", 1, &n, nullptr);
    CloseHandle(h);
    ASSERT_TRUE(made);
  }
  WriteMedium(L"after.txt", "after");
  WriteList(L"[SETUP]\r\nTITLE=退避\r\nHOLDER=SHE2E\\\r\n[COMMANDS]\r\nCopy=big.bin\r\nCopy=after.txt\r\n");
  StartAutomatic(L"D:\\");
  HWND main = nullptr;
  ASSERT_TRUE(op::WaitUntil([&] { return (main = CaptionedWindowOf(app.Id(), kTitle)) != nullptr; }));
  const std::wstring target = L"D:\\SHE2E\\big.bin";
  // Close as soon as the copy's status is up, then watch the real name until the run ends.
  ASSERT_TRUE(op::WaitUntil([&] {
    return Exists(L"D:\\SHE2E") && !app.WaitForExit(op::Millis(0)).has_value();
  }));
  ASSERT_TRUE(op::CloseWindow(main));
  bool halfWritten = false;
  while (!app.WaitForExit(op::Millis(20)).has_value()) {
    if (Exists(target) && FileSize(target) != size) halfWritten = true;
  }
  EXPECT_FALSE(halfWritten) << "the real name held a part of the file";
  EXPECT_EQ(ResultCode(), L"00");
  EXPECT_EQ(FileSize(target), size);
  EXPECT_EQ(ReadBytes(L"D:\\SHE2E\\after.txt"), "after");
}

// An exception that escapes a step (here thrown by an archiver in place of UNLHA32.DLL) is shown
// in Japanese and ends the run with "99"; nothing after the failing step runs.
TEST_F(InstallTest, EscapedExceptionIsShownAndGives99) {
  const std::wstring thrower = op::TestProgramFolder() + L"throwing_unlha.dll";
  ASSERT_TRUE(CopyFileW(thrower.c_str(), (Medium() + L"\\UNLHA32.DLL").c_str(), FALSE)) << "no throwing_unlha.dll";
  ASSERT_TRUE(CreateDirectoryW(L"D:\\SHE2E", nullptr));
  ASSERT_TRUE(CreateDirectoryW(L"D:\\SHE2E BK", nullptr));
  WriteBytes(L"D:\\SHE2E\\a.DAT", "old");
  WriteMedium(L"a.DAT", "new");
  WriteList(L"[SETUP]\r\nTITLE=退避\r\nVER=1\r\nHOLDER=SHE2E\\\r\nBACKUPNAME=VARNELBK\r\nBACKUPPATH=SHE2E BK\\\r\n"
            L"BACKUP=*.DAT\r\n[COMMANDS]\r\nCopy=a.DAT\r\n");
  StartAutomatic(L"D:\\");
  const op::MessageBoxInfo info = Answer(L"OK");
  EXPECT_EQ(info.text, L"メモリが不足したため、セットアップを中止します。");
  EXPECT_EQ(info.icon, op::BoxIcon::Stop);
  ASSERT_TRUE(Ended());
  EXPECT_EQ(ResultCode(), L"99");
  EXPECT_EQ(ReadBytes(L"D:\\SHE2E\\a.DAT"), "old");
  EXPECT_FALSE(Exists(L"D:\\SHE2E\\Version.dat"));
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  EXPECT_FALSE(Exists(std::wstring(temp) + L"VARNELBK.LZH")) << "the work archive was left behind";
}

}  // namespace
}  // namespace installe2e
