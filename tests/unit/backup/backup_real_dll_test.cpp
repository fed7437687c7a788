// BackupData with the real UNLHA32.DLL: the backup restores byte for byte through its own
// self-extracting program, and bad input ends with a clear text and no debris.
#include <gtest/gtest.h>

#include "backup_fixture.h"
#include "tests/support/small_drive.h"

namespace {

using namespace backuptest;
using unlhatest::Bytes;
using unlhatest::Exists;
using unlhatest::FilesIn;
using unlhatest::ReadBytes;
using unlhatest::WriteBytes;
using Texts = std::vector<std::wstring>;

struct DataFile {
  std::wstring path;  // below the install folder
  Bytes bytes;
};

std::vector<DataFile> OperatorData() {
  return {
      {L"empty.dat", {}},
      {L"one.dat", {'1'}},
      {L"noise.dat", unlhatest::Pseudorandom(70000, 3)},
      {L"台帳.txt", unlhatest::Text(20000)},
      {L"data\\records.txt", unlhatest::Text(3000)},
      {L"data\\月次\\集計.csv", Bytes(40000, ',')},
  };
}

// Counts the calls that reach the real archiver.
int g_calls = 0;
int __stdcall CountingUnlha(HWND window, LPCSTR line, LPSTR output, DWORD size) {
  ++g_calls;
  return RealUnlha()(window, line, output, size);
}

// A full backup: the program it writes restores every file byte for byte, unattended; a second
// run finds the archive and leaves it alone without calling the archiver, whatever the list says.
TEST_F(BackupCase, TheBackupRestoresByteIdenticalAndIsNotMadeTwice) {
  for (const auto& f : OperatorData()) WriteBytes(install + f.path, f.bytes);
  WriteBytes(install + L"not saved.log", {'n'});
  list.backups = {L"*.dat", L"台帳.txt", L"data"};
  ui.edit2 = backupFolder.substr(0, backupFolder.size() - 1);
  g_calls = 0;
  ASSERT_EQ(Run(CountingUnlha), backup::kBackupDone) << (Shown().empty() ? L"" : Shown()[0]);
  EXPECT_EQ(g_calls, 4);
  EXPECT_EQ(FilesIn(backupFolder, L"*"), Texts{L"VARNEL.EXE"});
  EXPECT_EQ(FilesIn(temp, L"*"), Texts{});

  const std::wstring restored = box.path() + L"戻し";
  ASSERT_EQ(unlhatest::RunProgram(backupFolder + L"VARNEL.EXE", L"/s /d \"" + restored + L"\""), 0);
  for (const auto& f : OperatorData())
    EXPECT_TRUE(ReadBytes(restored + L"\\" + f.path) == f.bytes) << Ansi(f.path);
  EXPECT_FALSE(Exists(restored + L"\\not saved.log"));

  const auto made = ReadBytes(backupFolder + L"VARNEL.EXE");
  list.backups = {L"not saved.log"};
  g_calls = 0;
  EXPECT_EQ(Run(CountingUnlha), backup::kBackupDone);
  EXPECT_EQ(g_calls, 0);
  EXPECT_TRUE(ReadBytes(backupFolder + L"VARNEL.EXE") == made);
  EXPECT_EQ(Shown(), Texts{});
}

// Writes an LZH archive at path holding old.txt ("old"), as an earlier run would have left it.
void WriteOldArchive(const std::wstring& sandbox, const std::wstring& temp, const std::wstring& path) {
  WriteBytes(sandbox + L"earlier\\old.txt", {'o', 'l', 'd'});
  ASSERT_EQ(RealUnlha()(nullptr, Ansi(L"a -a1 -w\"" + temp.substr(0, temp.size() - 1) + L"\" " + path + L" " +
                                     sandbox + L"earlier\\ old.txt").c_str(), nullptr, 0), 0);
}

// A work archive left by an interrupted earlier run (or planted) never reaches the backup: the
// backup starts from an empty work archive, so old entries are not restored into the install
// folder later.
void ExpectStaleArchiveLeftOut(BackupCase& c, const std::wstring& sandbox, const std::wstring& install,
                               const std::wstring& backupFolder, const std::wstring& temp) {
  WriteBytes(install + L"new.txt", {'n', 'e', 'w'});
  ASSERT_EQ(c.RunBackup(), backup::kBackupDone);
  const std::wstring restored = sandbox + L"r";
  ASSERT_EQ(unlhatest::RunProgram(backupFolder + L"VARNEL.EXE", L"/s /d " + restored), 0);
  EXPECT_FALSE(Exists(restored + L"\\old.txt")) << "the stale archive's entry came back";
  EXPECT_TRUE(ReadBytes(restored + L"\\new.txt") == (Bytes{'n', 'e', 'w'}));
  EXPECT_FALSE(Exists(temp + L"VARNEL.LZH"));
}

TEST_F(BackupCase, AStaleWorkArchiveNeverReachesTheBackup) {
  WriteOldArchive(box.path(), temp, temp + L"VARNEL.LZH");
  list.backups = {L"new.txt"};
  ExpectStaleArchiveLeftOut(*this, box.path(), install, backupFolder, temp);
}

// What the work archive held when the archiver was first called.
std::wstring g_workArchive;
std::optional<Bytes> g_atFirstAdd;
bool g_firstAddSeen = false;
int __stdcall PeekingUnlha(HWND window, LPCSTR line, LPSTR output, DWORD size) {
  if (!g_firstAddSeen) {
    g_firstAddSeen = true;
    g_atFirstAdd = ReadBytes(g_workArchive);
  }
  return RealUnlha()(window, line, output, size);
}

// The name is held from the start: before the first add the work archive exists already, as an
// empty archive of ours (the end marker alone), so no file can be slipped in under it meanwhile.
TEST_F(BackupCase, TheWorkArchiveIsHeldEmptyBeforeTheFirstAdd) {
  WriteBytes(install + L"new.txt", {'n'});
  list.backups = {L"new.txt"};
  g_workArchive = temp + L"VARNEL.LZH";
  g_firstAddSeen = false;
  ASSERT_EQ(Run(PeekingUnlha), backup::kBackupDone);
  ASSERT_TRUE(g_firstAddSeen);
  EXPECT_TRUE(g_atFirstAdd == Bytes{0}) << "no empty archive of ours before the first add";
  EXPECT_FALSE(Exists(temp + L"VARNEL.LZH"));
}

// A folder in the work archive's place is nobody's archive: the backup is refused, the folder stays.
TEST_F(BackupCase, AFolderInTheWorkArchivesPlaceRefusesTheBackup) {
  ASSERT_TRUE(CreateDirectoryW((temp + L"VARNEL.LZH").c_str(), nullptr));
  WriteBytes(temp + L"VARNEL.LZH\\kept.txt", {'k'});
  WriteBytes(install + L"new.txt", {'n'});
  list.backups = {L"new.txt"};
  EXPECT_EQ(Run(RealUnlha()), backup::kBackupFailed);
  EXPECT_EQ(Shown(), (Texts{L"作業ﾌｧｲﾙがｵｰﾌﾟﾝできません。", L"退避処理に失敗しました。"}));
  EXPECT_TRUE(Exists(temp + L"VARNEL.LZH\\kept.txt"));
  EXPECT_FALSE(Exists(backupFolder + L"VARNEL.EXE"));
}

// Folders and names holding blanks, one looking like a switch ("Sales -west"), an archive name
// that holds ".lzh " and an entry with a blank: the backup is made from the right folder and
// restores byte for byte.
TEST_F(BackupCase, PathsWithBlanksReachTheArchiverWhole) {
  install = box.path() + L"Sales -west\\";
  temp = box.path() + L"temp dir\\";
  backupFolder = box.path() + L"退避 先\\";
  CreateDirectoryW(temp.c_str(), nullptr);
  CreateDirectoryW(backupFolder.c_str(), nullptr);
  SetTemp(temp);
  ui.edit1 = install;
  ui.edit2 = backupFolder;
  WriteBytes(install + L"a.dat", {'a'});
  WriteBytes(install + L"my data\\b c.txt", {'b', 'c'});
  list.backupName = L"x.lzh y";
  list.backups = {L"a.dat", L"my data\\b c.txt"};
  ASSERT_EQ(Run(RealUnlha()), backup::kBackupDone) << Ansi(Shown().empty() ? L"" : Shown()[0]);
  EXPECT_EQ(FilesIn(backupFolder, L"*"), Texts{L"x.lzh y.EXE"});
  EXPECT_EQ(FilesIn(temp, L"*"), Texts{});
  const std::wstring restored = box.path() + L"戻し";
  ASSERT_EQ(unlhatest::RunProgram(backupFolder + L"x.lzh y.EXE", L"/s /d \"" + restored + L"\""), 0);
  EXPECT_TRUE(ReadBytes(restored + L"\\a.dat") == Bytes{'a'});
  EXPECT_TRUE(ReadBytes(restored + L"\\my data\\b c.txt") == (Bytes{'b', 'c'}));
}

// Bad input: each ends with result 10, the archiver's text (for a failing add) and the step's
// text, no work archive, no leftovers, no backup archive, and what was in the way untouched.
TEST_F(BackupCase, BadInputEndsWithAClearTextAndNoDebris) {
  WriteBytes(install + L"a.txt", unlhatest::Text(100));
  WriteBytes(install + L"b.txt", unlhatest::Text(100));

  // An entry that matches nothing.
  list.backups = {L"a.txt", L"無し*.xyz", L"b.txt"};
  EXPECT_EQ(Run(RealUnlha()), backup::kBackupFailed);
  EXPECT_EQ(Shown(), (Texts{L"ﾌｧｲﾙは解凍先に存在していません。", L"退避処理に失敗しました。"}));
  EXPECT_EQ(FilesIn(temp, L"*"), Texts{});
  EXPECT_EQ(FilesIn(backupFolder, L"*"), Texts{});

  // A read-only work archive in the way: refused by the archiver and left as it was.
  ui.messages.clear();
  list.backups = {L"a.txt"};
  WriteBytes(temp + L"VARNEL.LZH", {'x'});
  SetFileAttributesW((temp + L"VARNEL.LZH").c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(Run(RealUnlha()), backup::kBackupFailed);
  EXPECT_EQ(Shown(), (Texts{L"書き込み専用属性の書庫ﾌｧｲﾙに対する操作はできません。", L"退避処理に失敗しました。"}));
  EXPECT_TRUE(ReadBytes(temp + L"VARNEL.LZH") == Bytes{'x'});
  SetFileAttributesW((temp + L"VARNEL.LZH").c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileW((temp + L"VARNEL.LZH").c_str());

  // A destination that cannot take the archive (a folder holds its name).
  ui.messages.clear();
  CreateDirectoryW((backupFolder + L"VARNEL.EXE").c_str(), nullptr);
  WriteBytes(backupFolder + L"VARNEL.EXE\\keep.txt", {'k'});
  EXPECT_EQ(Run(RealUnlha()), backup::kBackupFailed);
  EXPECT_EQ(Shown(), Texts{L"自己解凍書庫の作成に失敗しました。"});
  EXPECT_TRUE(ReadBytes(backupFolder + L"VARNEL.EXE\\keep.txt") == Bytes{'k'});
  EXPECT_EQ(FilesIn(temp, L"*"), Texts{});
}

// A full disk (the harness's small drive S:, 4 MB, mounted only when the run is root), first for
// the work archive, then for the backup archive: the write error, no half file on the drive.
TEST_F(BackupCase, AFullDiskEndsCleanly) {
  VARNEL_REQUIRE_SMALL_DRIVE();
  const std::wstring small = L"S:\\backup" + std::to_wstring(GetCurrentProcessId()) + L"\\";
  ASSERT_TRUE(CreateDirectoryW(small.c_str(), nullptr));
  WriteBytes(install + L"big.bin", unlhatest::Pseudorandom(6 * 1024 * 1024, 9));
  list.backups = {L"big.bin"};

  SetTemp(small);
  EXPECT_EQ(Run(RealUnlha()), backup::kBackupFailed);
  EXPECT_EQ(Shown(), (Texts{L"書き込みｴﾗｰが生じました。", L"退避処理に失敗しました。"}));
  EXPECT_EQ(FilesIn(small, L"*"), Texts{});

  ui.messages.clear();
  SetTemp(temp);
  ui.edit2 = small;
  EXPECT_EQ(Run(RealUnlha()), backup::kBackupFailed);
  EXPECT_EQ(Shown(), Texts{L"自己解凍書庫の作成に失敗しました。"});
  EXPECT_EQ(FilesIn(small, L"*"), Texts{});
  EXPECT_EQ(FilesIn(temp, L"*"), Texts{});
  RemoveDirectoryW(small.c_str());
}

// Not a check of its own: makes a backup on drive D: (a folder of the build tree) for
// lhasa_reads_backup.sh, which lists, tests and extracts it with lhasa on the host.
TEST_F(BackupCase, DISABLED_WriteBackupToDriveD) {
  const std::wstring root = L"D:\\backupsample\\";
  CreateDirectoryW(root.c_str(), nullptr);
  install = root + L"src\\";
  backupFolder = root + L"out\\";
  CreateDirectoryW(backupFolder.c_str(), nullptr);
  DeleteFileW((backupFolder + L"VARNEL.EXE").c_str());
  for (const auto& f : OperatorData()) WriteBytes(install + f.path, f.bytes);
  ui.edit1 = install;
  ui.edit2 = backupFolder;
  list.backups = {L"*.dat", L"台帳.txt", L"data\\records.txt", L"data\\月次\\集計.csv"};
  ASSERT_EQ(Run(RealUnlha()), backup::kBackupDone);
}

}  // namespace
