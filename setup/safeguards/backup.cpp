#include "setup/safeguards/backup.h"

#include <windows.h>
#include <ntsecapi.h>

#include <aclapi.h>

#include <algorithm>
#include <array>
#include <cwchar>
#include <optional>
#include <vector>

#include "common/deploy_log.h"
#include "common/held_folder.h"
#include "common/text.h"

namespace backup {
namespace {

constexpr wchar_t kCaption[] = L"Stagehand";
constexpr DWORD kTempPathChars = 256;
constexpr DWORD kOutputBytes = 1024;

// The archiver's code for a name it cannot express in the ANSI code page; used when a command line
// of ours cannot be expressed, so the operator sees the same text as for such a name in the data.
constexpr int kNameNotInCodePage = 32781;

// "ﾌｧｲﾙは解凍先に存在していません。": an add whose entry matches nothing.
constexpr int kEntryMatchesNothing = 32783;

// "作業ﾌｧｲﾙがｵｰﾌﾟﾝできません。": the work archive cannot be started empty.
constexpr int kWorkFileNotOpened = 32805;

constexpr int kFirstTableCode = 32773;  // 0x8005
constexpr std::array<const wchar_t*, 37> kErrorTexts{
    L"解凍する為のﾃﾞｨｽｸの空きが足りません。",  // 32773
    L"解凍先のﾌｧｲﾙはﾘｰﾄﾞｵﾝﾘｰです。",
    L"ﾕｰｻﾞｰによって解凍をｽｷｯﾌﾟされました。",
    L"未知の圧縮ﾀｲﾌﾟです。",
    L"メソットのｴﾗｰです。",
    L"ﾊﾟｽﾜｰﾄﾞの入ったﾌｧｲﾙです。",
    L"ﾊﾞｰｼﾞｮﾝが違います。",
    L"格納ﾌｧｲﾙのﾁｪｯｸｻﾑが合っていません。",  // 32780
    L"解凍時にﾌｧｲﾙを開けませんでした。",
    L"より新しいﾌｧｲﾙが解凍先に存在しています。",
    L"ﾌｧｲﾙは解凍先に存在していません。",
    L"既にﾌｧｲﾙが存在します。",
    L"\"ﾌｧｲﾙが多すぎます。",
    L"ﾌｫﾙﾀﾞが作成できません。",
    L"書き込みｴﾗｰが生じました。",
    L"\"LZH ﾌｧｲﾙのﾊﾌﾏﾝｺｰﾄﾞが壊れています。",
    L"\"LZH ﾌｧｲﾙのｺﾒﾝﾄﾍｯﾀﾞが壊れています。",
    L"LZH ﾌｧｲﾙのﾍｯﾀﾞのﾁｪｯｸｻﾑが合っていません。",  // 32790
    L"\"LZH ﾌｧｲﾙのﾍｯﾀﾞが壊れています。",
    L"LZH ﾌｧｲﾙを開く事が出来ません。",
    L"LZH ﾌｧｲﾙ名が指定がされていません。",
    L"LZH ﾌｧｲﾙの読み込み時に読み込みｴﾗｰが出ました。",
    L"指定されたﾌｧｲﾙは LZH ﾌｧｲﾙではありません。",
    L"ｺﾏﾝﾄﾞ指定が間違っています。",
    L"作業用のためのﾋｰﾌﾟﾒﾓﾘが不足しています。",
    L"ｸﾞﾛｰﾊﾞﾙﾒﾓﾘが不足しています。",
    L"既に UNLHA32.DLL が動作中です。",
    L"ﾕｰｻﾞｰによって解凍を中断されました。",  // 32800
    L"UnlhaOpenArchive() で書庫ﾌｧｲﾙとﾊﾝﾄﾞﾙを関連付ける前に UnlhaFindFirst() 等の API を使用した。",
    L"UnlhaFindFirst() を使用する前に UnlhaFindNext() が呼ばれた。または，これらの API を呼び出す前に "
    L"UnlhaGetFileName() 等の API が呼ばれた。",
    L"UNLHA32.DLL でｻﾎﾟｰﾄされていない API が使用されました。",
    L"日付及び時間の指定形式が間違っています。",
    L"作業ﾌｧｲﾙがｵｰﾌﾟﾝできません。",
    L"ﾌｫﾙﾀﾞのﾊﾟｽが長すぎます。",
    L"書き込み専用属性の書庫ﾌｧｲﾙに対する操作はできません。",
    L"すでに同じ名前のﾌｧｲﾙが書庫に格納されています。",
    L"指定されたﾌｫﾙﾀﾞには LZH ﾌｧｲﾙがありませんでした。",  // 32809
};

void ShowError(setup::OperatorUi& ui, const std::wstring& text) { ui.Message(text, kCaption, MB_OK | MB_ICONERROR); }

// The temp folder with its trailing backslash, or empty when the system gives none that fits the
// buffer (a longer one would come back cut, and the archiver would work in the wrong folder).
std::wstring TempFolder() {
  wchar_t buffer[kTempPathChars];
  const DWORD n = GetTempPathW(kTempPathChars, buffer);
  if (n == 0 || n >= kTempPathChars) return {};
  std::wstring folder(buffer, n);
  if (folder.back() != L'\\') folder.push_back(L'\\');
  return folder;
}

bool FolderExists(const std::wstring& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool FileExists(const std::wstring& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// The archiver splits its command line at blanks: a path holding one goes in quotes, or an install
// folder D:\Sales -west\ reads as a -w switch and "x.lzh y" cuts the archive name. Other paths go
// as they always have.
std::wstring Quoted(const std::wstring& path) {
  return path.find_first_of(L" \t") == std::wstring::npos ? path : L"\"" + path + L"\"";
}

// The archiver names its temporaries LHTMP<process id, 8 upper-case hex>-<4 hex>.LZH; it runs in
// our process, so this matches only what it left for us, never another installer's work files.
std::wstring OwnLeftovers() {
  wchar_t pattern[32] = {};
  std::swprintf(pattern, 32, L"LHTMP%08lX-*.LZH", static_cast<unsigned long>(GetCurrentProcessId()));
  return pattern;
}

// The archiver extends a work archive that exists already, so one left by an interrupted run (or
// put there by someone else: the system's temp folder is shared when the install runs as the
// system account) would bring its old entries into the backup and, on a restore, into the install
// folder. It is removed first, judged and deleted through a handle opened on the name itself: a
// link there goes as a link, and what it points to stays. Then an empty archive (the end marker
// alone) is created new under the name, so nobody can slip another file in before the first add:
// others may create files in that folder but not delete ours. A read-only file is left to the
// archiver, which refuses to extend it with its own text. A folder of that name, or a file that
// cannot be removed or made, refuses the backup. True when the backup may start.
bool StartEmptyWorkArchive(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION info{};
    bool removed = GetFileInformationByHandle(h, &info) != FALSE;
    const DWORD attributes = info.dwFileAttributes;
    const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (removed && !link && (attributes & FILE_ATTRIBUTE_READONLY)) {
      CloseHandle(h);
      return true;
    }
    if (removed && !link && (attributes & FILE_ATTRIBUTE_DIRECTORY)) removed = false;  // nobody's archive
    if (removed) {
      FILE_DISPOSITION_INFO disposition{TRUE};
      removed = SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
    }
    CloseHandle(h);
    if (!removed) return false;
  } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
    return false;
  }
  // Fails when the name is taken again (another open handle kept it, or a file came meanwhile).
  h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const char endMarker = 0;
  DWORD written = 0;
  const bool made = WriteFile(h, &endMarker, 1, &written, nullptr) && written == 1;
  CloseHandle(h);
  if (!made) DeleteFileW(path.c_str());
  return made;
}

// A name for the converted archive that nobody can guess or have made before us: the archive is
// converted under it in the backup folder and takes the real name only when complete, so a run
// killed in the middle never leaves a partial program under the name that makes every later run
// skip the backup. Empty when the system gives no random bytes.
std::wstring TemporaryBaseName(const std::wstring& baseName) {
  unsigned char random[8];
  // The system's random source in advapi32 (a known DLL, so nothing beside us is loaded).
  if (!RtlGenRandom(random, sizeof random)) return {};
  std::wstring name = L"~" + baseName + L"-";
  for (unsigned char b : random) {
    name += L"0123456789ABCDEF"[b >> 4];
    name += L"0123456789ABCDEF"[b & 15];
  }
  return name;
}

// The converted archive gets the protected descriptor (the backup folder may be one that users can
// write to, and an operator runs the archive later: nobody else may replace or delete it) and then
// its real name, both through one handle opened relative to the backup folder, never through a
// link; the rename never replaces a file. A file system that keeps no descriptors (FAT) takes the
// archive without one.
bool ProtectAndName(const std::wstring& backupFolder, const std::wstring& temporary, const std::wstring& name) {
  const std::optional<treedelete::Opened> folder = heldfolder::OpenFolder(backupFolder, {});
  if (!folder) return false;
  const treedelete::Handle file =
      heldfolder::OpenExistingIn(*folder, temporary, DELETE | WRITE_DAC | READ_CONTROL, FILE_SHARE_READ);
  if (!file) return false;
  heldfolder::ProtectedSecurity security;
  PACL dacl = nullptr;
  BOOL present = FALSE, defaulted = FALSE;
  if (security.descriptor() && GetSecurityDescriptorDacl(security.descriptor(), &present, &dacl, &defaulted) && present) {
    SetSecurityInfo(file.get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                    nullptr, nullptr, dacl, nullptr);
  }
  // Renamed to the path the held folder resolves to (Wine takes no folder handle as the base of a
  // rename), then checked through the handle: had a level been swapped for a link meanwhile, the
  // archive would show another path, and it goes.
  const std::wstring folderPath = treedelete::FinalPathOf(folder->handle.get());
  if (folderPath.empty()) return false;
  const std::wstring target = (folderPath.back() == L'\\' ? folderPath : folderPath + L"\\") + name;
  std::vector<BYTE> buffer(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = FALSE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
  std::copy(target.begin(), target.end(), rename->FileName);
  if (!SetFileInformationByHandle(file.get(), FileRenameInfo, rename, static_cast<DWORD>(buffer.size()))) return false;
  if (CompareStringOrdinal(treedelete::FinalPathOf(file.get()).c_str(), -1, target.c_str(), -1, TRUE) == CSTR_EQUAL)
    return true;
  FILE_DISPOSITION_INFO disposition{TRUE};
  SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition, sizeof disposition);
  return false;
}

// Runs one command line. A line the ANSI code page cannot carry is not sent: its substitute
// character '?' is a wildcard to the archiver and would save (or miss) other files than named.
int RunArchiver(ArchiverFn unlha, const std::wstring& commandLine) {
  const std::string ansi = text::ToAnsi(commandLine);
  if (text::FromAnsi(ansi) != commandLine) return kNameNotInCodePage;
  char output[kOutputBytes] = {};
  return unlha(nullptr, ansi.c_str(), output, kOutputBytes);
}

// The add commands, one per entry, then the convert; each failure shown and cleaned up. With
// note, an entry that matches nothing below the install folder is left out with a note that
// names it and the others are saved (nobody can answer the box); without it, as the form does it.
int ArchiveAndConvert(const setup::SetupList& list, setup::OperatorUi& ui, ArchiverFn unlha,
                      const std::wstring& installFolder, const std::wstring& backupFolder,
                      const std::wstring& tempFolder, const std::wstring& workArchive, const SkipNote& note) {
  const std::wstring workFolder = tempFolder.substr(0, tempFolder.size() - 1);
  const std::wstring backupArchive = backupFolder + list.backupName + L".EXE";
  const std::wstring switches = L"-w\"" + workFolder + L"\" ";
  std::size_t added = 0;
  for (const std::wstring& entry : list.backups) {
    const int code = RunArchiver(
        unlha, L"a -a1 " + switches + Quoted(workArchive) + L" " + Quoted(installFolder) + L" " + Quoted(entry));
    if (code == kEntryMatchesNothing && note) {
      note(L"退避：" + entry + L" は " + installFolder + L" にないため、退避しません。");
      continue;
    }
    if (code != 0) {
      ShowArchiverError(ui, code);
      ShowError(ui, L"退避処理に失敗しました。");
      DeletePlainFiles(tempFolder, OwnLeftovers());
      DeleteFileW(workArchive.c_str());
      return kBackupFailed;
    }
    ++added;
  }
  if (added == 0 && !list.backups.empty()) {
    // Only when every entry was skipped: an archive of nothing would stand for the data next time.
    note(L"退避：退避するファイルがないため、退避書庫は作りません。");
    DeleteFileW(workArchive.c_str());
    return kBackupDone;
  }

  // Converted under a temporary name, then renamed (never over a file that came meanwhile).
  const std::wstring temporaryName = TemporaryBaseName(list.backupName);
  const std::wstring convertArchive = tempFolder + temporaryName + L".LZH";
  const std::wstring convertedArchive = backupFolder + temporaryName + L".EXE";
  bool made = !temporaryName.empty() && MoveFileExW(workArchive.c_str(), convertArchive.c_str(), 0);
  made = made && RunArchiver(unlha, L"s -gw2 -x1 " + switches + Quoted(convertArchive) + L" " + Quoted(backupFolder)) == 0;
  made = made && ProtectAndName(backupFolder, temporaryName + L".EXE", list.backupName + L".EXE");
  if (made) {
    DeleteFileW(convertArchive.c_str());
    if (note) note(deploylog::kBackupArchiveLine + backupArchive);
    return kBackupDone;
  }
  // The archiver's code is not shown here: the operator gets one plain statement, and whatever the
  // convert left half-written goes.
  ShowError(ui, L"自己解凍書庫の作成に失敗しました。");
  DeletePlainFiles(tempFolder, OwnLeftovers());
  if (!temporaryName.empty()) {
    DeleteFileW(convertedArchive.c_str());
    DeleteFileW(convertArchive.c_str());
  }
  DeleteFileW(workArchive.c_str());
  return kBackupFailed;
}

}  // namespace

std::wstring ArchiverErrorText(int code) {
  if (code < kFirstTableCode || code >= kFirstTableCode + static_cast<int>(kErrorTexts.size()))
    return L"その他のエラー";
  return kErrorTexts[static_cast<std::size_t>(code - kFirstTableCode)];
}

void ShowArchiverError(setup::OperatorUi& ui, int code) { ShowError(ui, ArchiverErrorText(code)); }

void DeletePlainFiles(const std::wstring& folder, const std::wstring& pattern) {
  constexpr DWORD kKept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileExW((folder + pattern).c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    if (!(data.dwFileAttributes & kKept)) DeleteFileW((folder + data.cFileName).c_str());
  } while (FindNextFileW(find, &data));
  FindClose(find);
}

int BackupData(const setup::SetupList& list, setup::OperatorUi& ui, ArchiverFn unlha, const SkipNote& note) {
  const std::wstring installFolder = ui.InstallFolderText();
  std::wstring backupFolder = ui.BackupFolderText();
  if (backupFolder.empty() || backupFolder.back() != L'\\') backupFolder.push_back(L'\\');

  const std::wstring tempFolder = TempFolder();
  if (tempFolder.empty()) {
    ShowError(ui, L"Ｔｅｍｐファイルのパスを取得出来ません。");
    return kBackupFailed;
  }

  if (!FolderExists(backupFolder)) {
    ShowError(ui, L"退避先フォルダ " + backupFolder + L" が見つかりません。");
    return kBackupFolderMissing;
  }

  const std::wstring workArchive = tempFolder + list.backupName + L".LZH";
  const std::wstring backupArchive = backupFolder + list.backupName + L".EXE";
  // A backup made by an earlier run is kept as it is: it holds the data from before any install.
  if (FileExists(backupArchive)) return kBackupDone;

  if (!StartEmptyWorkArchive(workArchive)) {
    ShowArchiverError(ui, kWorkFileNotOpened);
    ShowError(ui, L"退避処理に失敗しました。");
    return kBackupFailed;  // what lies under the name is not ours to delete
  }
  // The work archive is ours from here on; an exception (from the archiver, or a failed
  // allocation) must not leave it for the next run to find.
  try {
    return ArchiveAndConvert(list, ui, unlha, installFolder, backupFolder, tempFolder, workArchive, note);
  } catch (...) {
    DeleteFileW(workArchive.c_str());
    throw;
  }
}

}  // namespace backup
