/*
 * Runs the install's checks by taking command entries in order, looking each key up in a table and
 * calling the check found there. The checks share one Pass, so a search setting affects only the
 * file checks that come after it. Each check returns true to go on; the first false ends the walk.
 * The reason for a failure reaches the caller through the string that Pass refers to, except where
 * the free-space query has already shown a box of its own.
 */
#include "setup/safeguards/preflight.h"

#include <windows.h>

#include <cstdint>
#include <limits>
#include <string_view>

#include "common/text.h"
#include "setup/safeguards/folder_search.h"

namespace preflight {
namespace {

enum class SearchMode { kDrive, kHolder };

// The pass's state: starts as Drive mode with the all-drives flag off.
struct Pass {
  // The references are borrowed from the caller, so a Pass must not outlive the RunPreflightChecks
  // call that builds it.
  const std::wstring& installFolder;
  setup::OperatorUi& ui;
  std::wstring& pendingMessage;
  SearchMode mode = SearchMode::kDrive;
  // Kept apart from mode because it outranks it: a later Drive or Holder changes mode, but
  // FindTarget tests this flag first.
  bool allDrives = false;
};

// The check target and, after the first ",", the own failure text (may hold further commas).
struct FileCheck {
  std::wstring target;
  std::wstring ownMessage;
};

// "A.DLL,Old, remove it" gives target "A.DLL" and text "Old, remove it". An empty text makes
// FileCheck build its own message.
FileCheck SplitFileCheck(const std::wstring& value) {
  const std::size_t comma = value.find(L',');
  if (comma == std::wstring::npos) return {value, {}};
  return {value.substr(0, comma), value.substr(comma + 1)};
}

std::wstring FileNamePart(const std::wstring& path) {
  const std::size_t cut = path.find_last_of(L"\\:");
  return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

// Drive letter and colon, or for a network path the two backslashes, server and share; then "\".
std::wstring DriveRoot(const std::wstring& folder) {
  // For "\\srv\share\app\" the separators are at 5 and 11, so the first 11 characters plus a
  // backslash give "\\srv\share\".
  if (folder.size() >= 2 && folder[0] == L'\\' && folder[1] == L'\\') {
    const std::size_t server = folder.find(L'\\', 2);
    if (server == std::wstring::npos) return folder + L"\\";
    const std::size_t share = folder.find(L'\\', server + 1);
    return (share == std::wstring::npos ? folder : folder.substr(0, share)) + L"\\";
  }
  if (folder.size() >= 2 && folder[1] == L':') return folder.substr(0, 2) + L"\\";
  return L"\\";
}

// A signed 32-bit decimal number; anything else counts as 0.
std::int32_t ToInt32OrZero(const std::wstring& value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < value.size() && (value[i] == L'+' || value[i] == L'-')) negative = value[i++] == L'-';
  if (i == value.size()) return 0;
  std::int64_t n = 0;
  for (; i < value.size(); ++i) {
    if (value[i] < L'0' || value[i] > L'9') return 0;
    n = n * 10 + (value[i] - L'0');
    // Stopping here keeps n far from 64-bit overflow however long the input is. One above the
    // maximum is let through because "-2147483648" needs it; the range check after the loop turns
    // the positive 2147483648 into 0.
    if (n > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return 0;
  }
  n = negative ? -n : n;
  if (n > std::numeric_limits<std::int32_t>::max() || n < std::numeric_limits<std::int32_t>::min()) return 0;
  return static_cast<std::int32_t>(n);
}

bool Fail(Pass& pass, std::wstring text) {
  pass.pendingMessage = std::move(text);
  return false;
}

bool Search(Pass& pass, const std::wstring& value) {
  const std::wstring v = text::UpperAscii(value);
  if (v == L"DRIVE") pass.mode = SearchMode::kDrive;
  else if (v == L"HOLDER") pass.mode = SearchMode::kHolder;
  else if (v == L"ALL") pass.allDrives = true;
  return true;
}

bool HolderCheck(Pass& pass, const std::wstring& value) {
  if (text::UpperAscii(value) != L"Y") return true;
  const DWORD a = GetFileAttributesW(pass.installFolder.c_str());
  if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) return true;
  return Fail(pass, L"インストール先 " + pass.installFolder + L" が存在しません。");
}

bool DiskSpace(Pass& pass, const std::wstring& value) {
  const std::wstring drive = pass.ui.SelectedDrive();
  const std::int64_t freeKB = foldersearch::GetDriveFreeKB(drive, pass.ui, pass.pendingMessage);
  // The query has already reported the reason, so calling Fail here would replace it.
  if (freeKB == -1) return false;
  if (ToInt32OrZero(value) <= freeKB) return true;
  return Fail(pass, L"ドライブ " + drive + L" に " + value + L"KB " + L" 以上の空き領域が必要です。" + L"\n" +
                        L"      (空き領域 " + std::to_wstring(freeKB) + L"KB)");
}

// Looks for the target where the search settings say; for the all-drives search, sets *drive to
// the drive list item that held it.
bool FindTarget(Pass& pass, const std::wstring& target, std::wstring* drive) {
  if (pass.allDrives) {
    const std::vector<std::wstring> items = pass.ui.DriveItems();
    for (std::size_t i = 0; i < items.size(); ++i) {
      // The selection moves before each search and is not put back, so a DiskSpace entry after
      // this check measures the drive where the search stopped.
      pass.ui.SelectDriveQuietly(i);
      if (!foldersearch::FindInFolderTree(items[i], target).empty()) {
        *drive = items[i];
        return true;
      }
    }
    return false;
  }
  if (pass.mode == SearchMode::kHolder) {
    // Tests this one path without descending into subfolders, and relies on installFolder ending
    // with a backslash. A folder of that name does not count, whereas the tree searches accept
    // one.
    const DWORD a = GetFileAttributesW((pass.installFolder + target).c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
  }
  // Folders in the target are dropped: "SUB\A.EXE" is met by an A.EXE anywhere on the install
  // drive.
  return !foldersearch::FindInFolderTree(DriveRoot(pass.installFolder), FileNamePart(target)).empty();
}

// This function hides the struct of the same name from here on; naming the type again would take
// "struct FileCheck".
bool FileCheck(Pass& pass, const std::wstring& value, bool wantPresent) {
  const auto [target, ownMessage] = SplitFileCheck(value);
  pass.ui.ShowStatus(setup::kStatusFindFile, target + L" （検索）");
  std::wstring drive;
  const bool found = FindTarget(pass, target, &drive);
  if (found == wantPresent) return true;
  if (!ownMessage.empty()) return Fail(pass, ownMessage);

  const std::wstring where = pass.allDrives || pass.mode == SearchMode::kHolder ? target : FileNamePart(target);
  const std::wstring tail = wantPresent ? L" がありません。" : L" があります。";
  // drive is filled only when an all-drives search succeeds, which is exactly how an unwanted file
  // fails here.
  if (pass.allDrives && !wantPresent) return Fail(pass, L"ドライブ：" + drive + L"に　" + target + tail);
  if (pass.allDrives || pass.mode == SearchMode::kHolder) return Fail(pass, L"インストール先に " + where + tail);
  return Fail(pass, L"インストールドライブに " + where + tail);
}

bool FileCheckY(Pass& pass, const std::wstring& value) { return FileCheck(pass, value, true); }
bool FileCheckN(Pass& pass, const std::wstring& value) { return FileCheck(pass, value, false); }

// The check commands: key (upper case) and the check it runs on the value.
struct CheckRow {
  std::wstring_view key;
  bool (*run)(Pass&, const std::wstring& value);
};
// Keys must be in upper case, as the entry's key is upper-cased and then compared exactly.
constexpr CheckRow kChecks[] = {
    {L"SEARCH", Search},         {L"HOLDERCHECK", HolderCheck}, {L"DISKSPACE", DiskSpace},
    {L"FILECHECKY", FileCheckY}, {L"FILECHECKN", FileCheckN},
};

}  // namespace

bool RunPreflightChecks(const std::vector<std::wstring>& commands, const std::wstring& installFolder,
                        setup::OperatorUi& ui, std::wstring& pendingMessage) {
  Pass pass{installFolder, ui, pendingMessage};
  for (const std::wstring& entry : commands) {
    // Splits at the first "=", so a value may contain more of them. Blanks are not trimmed:
    // "SEARCH =ALL" matches no row.
    const std::size_t eq = entry.find(L'=');
    if (eq == std::wstring::npos) continue;
    const std::wstring key = text::UpperAscii(std::wstring_view(entry).substr(0, eq));
    for (const CheckRow& row : kChecks) {
      if (key == row.key) {
        if (!row.run(pass, entry.substr(eq + 1))) return false;
        break;
      }
    }
  }
  return true;
}

}  // namespace preflight
