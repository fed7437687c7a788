// BackupData's paths driven by a scripted stand-in archiver, the archiver error table and
// DeletePlainFiles, with real files in a sandbox.
#include <gtest/gtest.h>

#include <cwchar>

#include "backup_fixture.h"
#include "common/text.h"

namespace {

using namespace backuptest;
using unlhatest::Exists;
using unlhatest::FilesIn;
using unlhatest::WriteBytes;
using Texts = std::vector<std::wstring>;

void SetAttributes(const std::wstring& path, DWORD attributes) {
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), attributes));
  ASSERT_EQ(GetFileAttributesW(path.c_str()) & attributes, attributes) << "the file system keeps no such attribute";
}

// The command lines go out in the ANSI code page, exactly as built: switches, the work folder in
// quotes without its backslash, then the paths one blank apart, each in quotes only when it holds a
// blank (the sandbox's install folder does).
TEST_F(BackupCase, SendsTheAddAndConvertLinesAndCleansUpAfterTheWork) {
  list.backups = {L"*.dat", L"台帳\\売上.txt"};
  ui.edit2 = backupFolder.substr(0, backupFolder.size() - 1);
  ASSERT_EQ(Run(StandinUnlha()), backup::kBackupDone);
  EXPECT_EQ(Shown(), Texts{});
  const std::wstring work = temp.substr(0, temp.size() - 1);
  ASSERT_EQ(StandinCallCount(), 3);
  EXPECT_EQ(StandinCall(0), Ansi(L"a -a1 -w\"" + work + L"\" " + temp + L"VARNEL.LZH \"" + install + L"\" *.dat"));
  EXPECT_EQ(StandinCall(1),
            Ansi(L"a -a1 -w\"" + work + L"\" " + temp + L"VARNEL.LZH \"" + install + L"\" 台帳\\売上.txt"));
  // The convert gets the finished work archive under a temporary name of its own, so what it writes
  // in the backup folder takes the archive's name only when complete.
  const std::string convert = StandinCall(2);
  const std::string head = Ansi(L"s -gw2 -x1 -w\"" + work + L"\" " + temp + L"~VARNEL-");
  ASSERT_EQ(convert.substr(0, head.size()), head);
  const std::string tail = Ansi(L".LZH " + backupFolder);
  ASSERT_GT(convert.size(), head.size() + tail.size());
  EXPECT_EQ(convert.substr(convert.size() - tail.size()), tail);
  EXPECT_EQ(convert.size(), head.size() + 16 + tail.size()) << convert;
  EXPECT_FALSE(Exists(temp + L"VARNEL.LZH"));
  EXPECT_TRUE(FilesIn(temp, L"*.LZH").empty());
  EXPECT_EQ(FilesIn(backupFolder, L"*"), std::vector<std::wstring>{L"VARNEL.EXE"});
  EXPECT_TRUE(unlhatest::ReadBytes(backupFolder + L"VARNEL.EXE") == (unlhatest::Bytes{'M', 'Z', ' ', 'w', 'h', 'o', 'l', 'e'}));
}

// Nobody attends the run: an entry that matches nothing below the install folder is left out and
// named, and the others are still saved; any other failure still stops the backup. When every
// entry is left out there is nothing to save and no archive is made.
TEST_F(BackupCase, UnattendedSkipsAnEntryThatMatchesNothing) {
  list.backups = {L"a.dat", L"gone.prj", L"b.dat"};
  std::vector<std::wstring> notes;
  const backup::SkipNote note = [&](const std::wstring& line) { notes.push_back(line); };
  StandinScript("0,32783,0,0");
  EXPECT_EQ(backup::BackupData(list, ui, StandinUnlha(), note), backup::kBackupDone);
  EXPECT_EQ(Shown(), Texts{});
  EXPECT_EQ(notes, (Texts{L"退避：gone.prj は " + install + L" にないため、退避しません。",
                          L"退避ファイルを作成しました：" + backupFolder + L"VARNEL.EXE"}));
  EXPECT_EQ(StandinCallCount(), 4);
  EXPECT_TRUE(Exists(backupFolder + L"VARNEL.EXE"));

  // The form (no note) keeps its box and its stop.
  DeleteFileW((backupFolder + L"VARNEL.EXE").c_str());
  StandinScript("0,32783,0,0");
  EXPECT_EQ(Run(StandinUnlha()), backup::kBackupFailed);
  EXPECT_EQ(Shown(), (Texts{L"ﾌｧｲﾙは解凍先に存在していません。", L"退避処理に失敗しました。"}));
  EXPECT_FALSE(Exists(backupFolder + L"VARNEL.EXE"));

  ui.messages.clear();
  notes.clear();
  StandinScript("0,32787");
  EXPECT_EQ(backup::BackupData(list, ui, StandinUnlha(), note), backup::kBackupFailed);
  EXPECT_EQ(Shown(), (Texts{L"書き込みｴﾗｰが生じました。", L"退避処理に失敗しました。"}));
  EXPECT_EQ(notes, Texts{});

  ui.messages.clear();
  StandinScript("32783,32783,32783");
  EXPECT_EQ(backup::BackupData(list, ui, StandinUnlha(), note), backup::kBackupDone);
  EXPECT_EQ(notes.size(), 4u);
  EXPECT_EQ(notes.back(), L"退避：退避するファイルがないため、退避書庫は作りません。");
  EXPECT_EQ(StandinCallCount(), 3);
  EXPECT_TRUE(FilesIn(backupFolder, L"*").empty());
  EXPECT_FALSE(Exists(temp + L"VARNEL.LZH"));
}

// A path holding a blank reaches the archiver in quotes, whichever piece it is, so a folder such as
// "Sales -west" is not read as a -w switch and "x.lzh y" does not cut the archive name; a path
// without a blank goes exactly as before.
TEST_F(BackupCase, PathsHoldingABlankAreQuoted) {
  struct Case {
    const char* what;
    std::wstring installSub, tempSub, backupSub, name, entry;
  } cases[] = {
      {"install folder with a switch-like word", L"Sales -west\\", L"t1\\", L"b1\\", L"VARNEL", L"a.dat"},
      {"archive name with a blank", L"i2\\", L"t2\\", L"b2\\", L"x.lzh y", L"a.dat"},
      {"temp and backup folders with blanks", L"i3\\", L"t 3\\", L"b 3\\", L"VARNEL", L"a.dat"},
      {"entry with a blank", L"i4\\", L"t4\\", L"b4\\", L"VARNEL", L"data\\my file.dat"},
      {"no blank anywhere", L"i5\\", L"t5\\", L"b5\\", L"VARNEL", L"*.dat"},
  };
  const auto q = [](const std::wstring& path) {
    return path.find(L' ') == std::wstring::npos ? path : L"\"" + path + L"\"";
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring in = box.path() + c.installSub, tmp = box.path() + c.tempSub, out = box.path() + c.backupSub;
    for (const std::wstring& f : {in, tmp, out}) CreateDirectoryW(f.c_str(), nullptr);
    SetTemp(tmp);
    ui.edit1 = in;
    ui.edit2 = out;
    list.backupName = c.name;
    list.backups = {c.entry};
    StandinScript("");
    ASSERT_EQ(Run(StandinUnlha()), backup::kBackupDone);
    const std::wstring work = tmp.substr(0, tmp.size() - 1);
    const std::wstring archive = tmp + c.name + L".LZH";
    ASSERT_EQ(StandinCallCount(), 2);
    EXPECT_EQ(StandinCall(0), Ansi(L"a -a1 -w\"" + work + L"\" " + q(archive) + L" " + q(in) + L" " + q(c.entry)));
    // The convert's archive is the work archive under its temporary name (16 random hex digits).
    const std::string convert = StandinCall(1);
    const std::string stem = Ansi(tmp + L"~" + c.name + L"-");
    const std::size_t at = convert.find(stem);
    ASSERT_NE(at, std::string::npos) << convert;
    const std::wstring temporary = tmp + L"~" + c.name + L"-" + text::FromAnsi(convert.substr(at + stem.size(), 16)) + L".LZH";
    EXPECT_EQ(convert, Ansi(L"s -gw2 -x1 -w\"" + work + L"\" " + q(temporary) + L" " + q(out)));
    EXPECT_TRUE(Exists(out + c.name + L".EXE"));
    EXPECT_FALSE(Exists(archive));
  }
}

// The archiver's temporaries of this process (LHTMP<pid 8 hex>-<4 hex>.LZH).
std::wstring OwnTemporary(unsigned serial) {
  wchar_t name[40];
  std::swprintf(name, 40, L"LHTMP%08lX-%04X.LZH", static_cast<unsigned long>(GetCurrentProcessId()), serial);
  return name;
}

// When the second of three entries fails: its code's text, then the failure, the third entry is
// not attempted, and neither the work archive nor our plain leftovers remain; a read-only or hidden
// leftover stays, and so do the temporaries of other processes (another installer may be at work
// in the same temp folder) and names in the archiver's old style.
TEST_F(BackupCase, AFailingAddStopsTheBackupAndRemovesTheWorkArchive) {
  list.backups = {L"a.dat", L"b.dat", L"c.dat"};
  const DWORD otherPid = GetCurrentProcessId() + 4;
  wchar_t others[40];
  std::swprintf(others, 40, L"LHTMP%08lX-0001.LZH", static_cast<unsigned long>(otherPid));
  const std::wstring kept[] = {OwnTemporary(0xA01), OwnTemporary(0xA02), others, L"LHTMP1.LZH", L"OTHER.LZH"};
  for (const std::wstring& name : kept) WriteBytes(temp + name, {'k'});
  WriteBytes(temp + OwnTemporary(0xB01), {'o'});
  SetAttributes(temp + OwnTemporary(0xA01), FILE_ATTRIBUTE_READONLY);
  SetAttributes(temp + OwnTemporary(0xA02), FILE_ATTRIBUTE_HIDDEN);
  StandinScript("0,32787");
  EXPECT_EQ(Run(StandinUnlha()), backup::kBackupFailed);
  EXPECT_EQ(Shown(), (Texts{L"書き込みｴﾗｰが生じました。", L"退避処理に失敗しました。"}));
  EXPECT_EQ(StandinCallCount(), 2);
  EXPECT_FALSE(Exists(temp + L"VARNEL.LZH"));
  EXPECT_FALSE(Exists(temp + OwnTemporary(2)));  // the stand-in's leftover of the failed call
  EXPECT_FALSE(Exists(temp + OwnTemporary(0xB01)));
  for (const std::wstring& name : kept) EXPECT_TRUE(Exists(temp + name)) << Ansi(name);
  EXPECT_TRUE(FilesIn(backupFolder, L"*").empty());
}

// A code outside the table (one the real archiver never returns) shows "その他のエラー".
TEST_F(BackupCase, ACodeOutsideTheTableShowsOtherError) {
  list.backups = {L"a.dat"};
  StandinScript("40000");
  EXPECT_EQ(Run(StandinUnlha()), backup::kBackupFailed);
  EXPECT_EQ(Shown(), (Texts{L"その他のエラー", L"退避処理に失敗しました。"}));
}

// A failing convert shows only its own text, no archiver text, and removes the half-written
// backup archive, the work archive and the leftovers.
TEST_F(BackupCase, AFailingConvertRemovesTheHalfWrittenArchive) {
  list.backups = {L"a.dat", L"b.dat"};
  StandinScript("0,0,32787");
  EXPECT_EQ(Run(StandinUnlha()), backup::kBackupFailed);
  EXPECT_EQ(Shown(), Texts{L"自己解凍書庫の作成に失敗しました。"});
  EXPECT_EQ(StandinCallCount(), 3);
  EXPECT_FALSE(Exists(backupFolder + L"VARNEL.EXE"));
  EXPECT_FALSE(Exists(temp + L"VARNEL.LZH"));
  EXPECT_FALSE(Exists(temp + OwnTemporary(3)));
  EXPECT_TRUE(FilesIn(temp, L"LHTMP*.LZH").empty());
}

// A missing backup folder: the exact text with the appended backslash, result 99, no call.
TEST_F(BackupCase, AMissingBackupFolderGives99WithItsName) {
  list.backups = {L"a.dat"};
  ui.edit2 = box.path() + L"無い";
  EXPECT_EQ(Run(StandinUnlha()), backup::kBackupFolderMissing);
  EXPECT_EQ(Shown(), Texts{L"退避先フォルダ " + box.path() + L"無い\\ が見つかりません。"});
  EXPECT_EQ(StandinCallCount(), 0);
}

// An existing backup archive is kept as it is and the archiver is not called; a folder under the
// archive's name is no backup.
TEST_F(BackupCase, AnExistingBackupArchiveSkipsTheArchiver) {
  list.backups = {L"a.dat"};
  WriteBytes(backupFolder + L"VARNEL.EXE", {'M', 'Z'});
  EXPECT_EQ(Run(StandinUnlha()), backup::kBackupDone);
  EXPECT_EQ(StandinCallCount(), 0);
  EXPECT_TRUE(unlhatest::ReadBytes(backupFolder + L"VARNEL.EXE") == (unlhatest::Bytes{'M', 'Z'}));
  EXPECT_EQ(Shown(), Texts{});

  DeleteFileW((backupFolder + L"VARNEL.EXE").c_str());
  CreateDirectoryW((backupFolder + L"VARNEL.EXE").c_str(), nullptr);
  StandinScript("0,1");
  EXPECT_EQ(Run(StandinUnlha()), backup::kBackupFailed);
  EXPECT_EQ(StandinCallCount(), 2);
  EXPECT_TRUE(Exists(backupFolder + L"VARNEL.EXE\\"));
}

// No temp folder that fits 256 characters: the text, result 10, no call. A TMP over the path
// limit makes the system give nothing; one of 255 characters comes back as 256 plus the NUL.
TEST_F(BackupCase, NoUsableTempFolderGives10) {
  list.backups = {L"a.dat"};
  for (std::size_t length : {300u, 255u}) {
    std::wstring tmp = L"C:\\";
    tmp += std::wstring(length - tmp.size(), L't');
    SetTemp(tmp);
    ui.messages.clear();
    EXPECT_EQ(Run(StandinUnlha()), backup::kBackupFailed) << length;
    EXPECT_EQ(Shown(), Texts{L"Ｔｅｍｐファイルのパスを取得出来ません。"}) << length;
    EXPECT_EQ(StandinCallCount(), 0);
  }
}

// A name the ANSI code page cannot carry is not sent (its '?' substitute is a wildcard to the
// archiver): the add counts as failed with the archiver's text for an unexpressible name.
TEST_F(BackupCase, AnEntryTheCodePageCannotCarryIsNotSent) {
  list.backups = {L"a.dat", L"한국.dat"};
  EXPECT_EQ(Run(StandinUnlha()), backup::kBackupFailed);
  EXPECT_EQ(Shown(), (Texts{L"解凍時にﾌｧｲﾙを開けませんでした。", L"退避処理に失敗しました。"}));
  EXPECT_EQ(StandinCallCount(), 1);
  EXPECT_FALSE(Exists(temp + L"VARNEL.LZH"));
}

// The table: every code from 32773 to 32809 has its own text, shown without the number; every
// other code shows "その他のエラー".
TEST(ArchiverErrorText, GivesTheTextOfEachCode) {
  const wchar_t* const texts[] = {
      L"解凍する為のﾃﾞｨｽｸの空きが足りません。", L"解凍先のﾌｧｲﾙはﾘｰﾄﾞｵﾝﾘｰです。",
      L"ﾕｰｻﾞｰによって解凍をｽｷｯﾌﾟされました。", L"未知の圧縮ﾀｲﾌﾟです。", L"メソットのｴﾗｰです。",
      L"ﾊﾟｽﾜｰﾄﾞの入ったﾌｧｲﾙです。", L"ﾊﾞｰｼﾞｮﾝが違います。", L"格納ﾌｧｲﾙのﾁｪｯｸｻﾑが合っていません。",
      L"解凍時にﾌｧｲﾙを開けませんでした。", L"より新しいﾌｧｲﾙが解凍先に存在しています。",
      L"ﾌｧｲﾙは解凍先に存在していません。", L"既にﾌｧｲﾙが存在します。", L"\"ﾌｧｲﾙが多すぎます。",
      L"ﾌｫﾙﾀﾞが作成できません。", L"書き込みｴﾗｰが生じました。", L"\"LZH ﾌｧｲﾙのﾊﾌﾏﾝｺｰﾄﾞが壊れています。",
      L"\"LZH ﾌｧｲﾙのｺﾒﾝﾄﾍｯﾀﾞが壊れています。", L"LZH ﾌｧｲﾙのﾍｯﾀﾞのﾁｪｯｸｻﾑが合っていません。",
      L"\"LZH ﾌｧｲﾙのﾍｯﾀﾞが壊れています。", L"LZH ﾌｧｲﾙを開く事が出来ません。", L"LZH ﾌｧｲﾙ名が指定がされていません。",
      L"LZH ﾌｧｲﾙの読み込み時に読み込みｴﾗｰが出ました。", L"指定されたﾌｧｲﾙは LZH ﾌｧｲﾙではありません。",
      L"ｺﾏﾝﾄﾞ指定が間違っています。", L"作業用のためのﾋｰﾌﾟﾒﾓﾘが不足しています。", L"ｸﾞﾛｰﾊﾞﾙﾒﾓﾘが不足しています。",
      L"既に UNLHA32.DLL が動作中です。", L"ﾕｰｻﾞｰによって解凍を中断されました。",
      L"UnlhaOpenArchive() で書庫ﾌｧｲﾙとﾊﾝﾄﾞﾙを関連付ける前に UnlhaFindFirst() 等の API を使用した。",
      L"UnlhaFindFirst() を使用する前に UnlhaFindNext() が呼ばれた。または，これらの API を呼び出す前に "
      L"UnlhaGetFileName() 等の API が呼ばれた。",
      L"UNLHA32.DLL でｻﾎﾟｰﾄされていない API が使用されました。", L"日付及び時間の指定形式が間違っています。",
      L"作業ﾌｧｲﾙがｵｰﾌﾟﾝできません。", L"ﾌｫﾙﾀﾞのﾊﾟｽが長すぎます。",
      L"書き込み専用属性の書庫ﾌｧｲﾙに対する操作はできません。", L"すでに同じ名前のﾌｧｲﾙが書庫に格納されています。",
      L"指定されたﾌｫﾙﾀﾞには LZH ﾌｧｲﾙがありませんでした。"};
  static_assert(std::size(texts) == 37);
  for (int i = 0; i < 37; ++i) EXPECT_EQ(backup::ArchiverErrorText(0x8005 + i), texts[i]) << 0x8005 + i;
  for (int code : {0, -1, 1, 32772, 32810, 40000, -32773, 0x7FFFFFFF})
    EXPECT_EQ(backup::ArchiverErrorText(code), L"その他のエラー") << code;

  fakes::FakeOperator ui;
  backup::ShowArchiverError(ui, 0x8029);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, L"指定されたﾌｫﾙﾀﾞには LZH ﾌｧｲﾙがありませんでした。");
  EXPECT_EQ(ui.messages[0].caption, L"Stagehand");
  EXPECT_EQ(ui.messages[0].flags, static_cast<unsigned>(MB_OK | MB_ICONERROR));
}

// DeletePlainFiles removes only matching files without read-only, hidden or system attributes;
// folders and other names stay, and a pattern that matches nothing is no error.
TEST(DeletePlainFiles, RemovesOnlyPlainMatchingFiles) {
  unlhatest::Sandbox box;
  const std::wstring f = box.path();
  for (const wchar_t* name : {L"LHTMP1.LZH", L"lhtmp2.lzh", L"LHTMPR.LZH", L"LHTMPH.LZH", L"LHTMPS.LZH",
                              L"OTHER.LZH", L"LHTMP1.TXT"})
    WriteBytes(f + name, {'x'});
  CreateDirectoryW((f + L"LHTMPD.LZH").c_str(), nullptr);
  SetAttributes(f + L"LHTMPR.LZH", FILE_ATTRIBUTE_READONLY);
  SetAttributes(f + L"LHTMPH.LZH", FILE_ATTRIBUTE_HIDDEN);
  SetAttributes(f + L"LHTMPS.LZH", FILE_ATTRIBUTE_SYSTEM);
  backup::DeletePlainFiles(f, L"LHTMP*.LZH");
  for (const wchar_t* gone : {L"LHTMP1.LZH", L"lhtmp2.lzh"}) EXPECT_FALSE(Exists(f + gone)) << gone;
  for (const wchar_t* kept : {L"LHTMPR.LZH", L"LHTMPH.LZH", L"LHTMPS.LZH", L"OTHER.LZH", L"LHTMP1.TXT", L"LHTMPD.LZH"})
    EXPECT_TRUE(Exists(f + kept)) << kept;
  backup::DeletePlainFiles(f, L"NONE*.LZH");
  backup::DeletePlainFiles(f + L"missing\\", L"*");
}

}  // namespace
