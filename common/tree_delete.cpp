#include "common/tree_delete.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "common/nt_file.h"

namespace treedelete {

#ifdef VARNEL_TREE_DELETE_SEAM
std::function<void(const std::wstring& folderPath)> afterListingForTest;
#endif

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kHideAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
// FILE_READ_DATA is FILE_LIST_DIRECTORY: one mask serves files (hashed) and folders (listed).
constexpr ACCESS_MASK kFullAccess = DELETE | FILE_READ_DATA | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;
constexpr ACCESS_MASK kReadAccess = FILE_READ_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

// Fills attributes and name from the handle; false when the handle tells neither.
bool Describe(Opened& o) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(o.handle.get(), FileAttributeTagInfo, &tag, sizeof(tag))) return false;
  o.attributes = tag.FileAttributes;
  o.name = ntfile::ReportedName(o.handle.get());
  return !o.name.empty();
}

bool IsPlainName(std::wstring_view name) {
  return !name.empty() && name != L"." && name != L".." && name.find_first_of(L"\\/:") == std::wstring_view::npos &&
         name.size() < 32768;
}

HANDLE OpenRelative(HANDLE folder, std::wstring_view name, ACCESS_MASK access) {
  HANDLE h = nullptr;
  ntfile::CreateRelative(folder, name, access, kShareAll, ntfile::kFileOpen, ntfile::kOpenForBackup, nullptr, h);
  return h;
}

bool SetAttributes(HANDLE h, DWORD attributes) {
  FILE_BASIC_INFO basic{};  // zero times stay as they are
  basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
  return SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof(basic)) != FALSE;
}

bool MatchFrom(std::wstring_view name, std::wstring_view pattern) {
  // Greedy match with one back-track point per "*", linear in practice.
  std::size_t n = 0, p = 0, starP = std::wstring_view::npos, starN = 0;
  auto upper = [](wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c; };
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == L'?' || upper(pattern[p]) == upper(name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == L'*') {
      starP = p++;
      starN = n;
    } else if (starP != std::wstring_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  return p == pattern.size();
}

// "C:", "\\server\share" and their "\\?\" forms, without a trailing backslash.
bool IsRootPath(std::wstring_view p) {
  const auto parts = [](std::wstring_view rest) { return std::count(rest.begin(), rest.end(), L'\\') <= 1; };
  if (p.starts_with(L"\\\\?\\UNC\\")) return parts(p.substr(8));
  if (p.starts_with(L"\\\\?\\")) p.remove_prefix(4);
  else if (p.starts_with(L"\\\\")) return parts(p.substr(2));
  return p.size() == 2 && p[1] == L':';
}

}  // namespace

std::optional<Identity> IdentityOf(HANDLE h) {
  Identity id;
  // FILE_ID_INFO of Windows 8 and later (the headers hold it only for those).
  struct {
    ULONGLONG VolumeSerialNumber;
    BYTE FileId[16];
  } info{};
  constexpr auto kFileIdInfo = static_cast<FILE_INFO_BY_HANDLE_CLASS>(18);
  if (GetFileInformationByHandleEx(h, kFileIdInfo, &info, sizeof(info))) {
    id.volume = info.VolumeSerialNumber;
    static_assert(sizeof(info.FileId) == sizeof(id.file));
    std::memcpy(id.file, &info.FileId, sizeof(id.file));
    return id;
  }
  // Windows 7 and some file systems know only the 64-bit index.
  BY_HANDLE_FILE_INFORMATION by{};
  if (!GetFileInformationByHandle(h, &by)) return std::nullopt;
  id.volume = by.dwVolumeSerialNumber;
  const std::uint64_t index = (std::uint64_t{by.nFileIndexHigh} << 32) | by.nFileIndexLow;
  std::memcpy(id.file, &index, sizeof(index));
  return id;
}

std::wstring FinalPathOf(HANDLE h) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetFinalPathNameByHandleW(h, path.data(), static_cast<DWORD>(path.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(n + 1);
  }
  if (path.starts_with(L"\\\\?\\UNC\\")) {
    path = L"\\\\" + path.substr(8);
  } else if (path.starts_with(L"\\\\?\\")) {
    path = path.substr(4);
  }
  while (path.size() > 3 && path.back() == L'\\') path.pop_back();
  return path;
}

namespace {

std::optional<Opened> OpenChildAs(const Opened& folder, const std::wstring& name, bool forDeletion) {
  if (!folder.handle || !IsPlainName(name)) return std::nullopt;
  Opened child;
  if (forDeletion) child.handle = Handle(OpenRelative(folder.handle.get(), name, kFullAccess));
  // Others may hold it open without sharing deletion: it can still be judged, only not deleted.
  if (!child.handle) child.handle = Handle(OpenRelative(folder.handle.get(), name, kReadAccess));
  if (!child.handle || !Describe(child)) return std::nullopt;
  if (!ntfile::SameName(child.name, ntfile::Joined(folder.name, name))) return std::nullopt;
  child.path = ntfile::Joined(folder.path, name);
  return child;
}

std::optional<Opened> OpenPathAs(const std::wstring& path, bool forDeletion) {
  std::wstring trimmed = path;
  while (!trimmed.empty() && trimmed.back() == L'\\') trimmed.pop_back();
  if (trimmed.empty()) return std::nullopt;
  auto openByPath = [forDeletion](const std::wstring& p, DWORD flags) -> std::optional<Opened> {
    Opened o;
    if (forDeletion)
      o.handle = Handle(CreateFileW(p.c_str(), kFullAccess, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr));
    if (!o.handle)
      o.handle = Handle(CreateFileW(p.c_str(), kReadAccess, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr));
    if (!o.handle || !Describe(o)) return std::nullopt;
    o.path = p;
    while (o.path.size() > 3 && o.path.back() == L'\\') o.path.pop_back();
    return o;
  };
  if (IsRootPath(trimmed)) return openByPath(trimmed + L"\\", FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
  // The parent as the system resolves it; the last part from it, never followed.
  const std::size_t slash = trimmed.find_last_of(L'\\');
  if (slash == std::wstring::npos) return std::nullopt;
  const auto parent = openByPath(trimmed.substr(0, slash) + L"\\", FILE_FLAG_BACKUP_SEMANTICS);
  if (!parent || !parent->IsFolder()) return std::nullopt;
  return OpenChildAs(*parent, trimmed.substr(slash + 1), forDeletion);
}

}  // namespace

std::optional<Opened> OpenChild(const Opened& folder, const std::wstring& name) {
  return OpenChildAs(folder, name, true);
}

std::optional<Opened> OpenPath(const std::wstring& path) { return OpenPathAs(path, true); }

std::optional<Opened> OpenPathToRead(const std::wstring& path) { return OpenPathAs(path, false); }

std::optional<Opened> OpenBelow(const Opened& folder, std::wstring_view relative) {
  std::optional<Opened> current;
  const Opened* at = &folder;
  for (std::size_t start = 0;;) {
    const std::size_t end = relative.find(L'\\', start);
    const std::wstring part(relative.substr(start, end == std::wstring_view::npos ? relative.npos : end - start));
    auto next = OpenChild(*at, part);
    if (!next) return std::nullopt;
    if (end == std::wstring_view::npos) return next;
    if (!next->IsFolder()) return std::nullopt;
    current = std::move(next);
    at = &*current;
    start = end + 1;
  }
}

bool ListNames(const Opened& folder, std::vector<std::wstring>& names) {
  constexpr DWORD kBytes = 64 * 1024;
  auto buffer = std::make_unique<std::uint64_t[]>(kBytes / sizeof(std::uint64_t));
  FILE_INFO_BY_HANDLE_CLASS query = FileFullDirectoryRestartInfo;
  for (;;) {
    if (!GetFileInformationByHandleEx(folder.handle.get(), query, buffer.get(), kBytes)) {
      const DWORD error = GetLastError();
      return error == ERROR_NO_MORE_FILES || (error == ERROR_FILE_NOT_FOUND && query == FileFullDirectoryRestartInfo);
    }
    query = FileFullDirectoryInfo;
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.get());
    for (std::size_t at = 0;;) {
      const auto* entry = reinterpret_cast<const FILE_FULL_DIR_INFO*>(bytes + at);
      const std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") names.push_back(name);
      if (entry->NextEntryOffset == 0) break;
      at += entry->NextEntryOffset;
      if (at >= kBytes) return false;
    }
  }
}

bool DeleteOpened(Opened& entry, bool clearAttributes) {
  if (!entry.handle) return false;
  clearAttributes = clearAttributes && !entry.IsLink() && (entry.attributes & kHideAttributes);
  if (clearAttributes) {
    const DWORD kept = entry.attributes & ~(kHideAttributes | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
    if (!SetAttributes(entry.handle.get(), kept)) return false;
  }
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  const bool marked =
      SetFileInformationByHandle(entry.handle.get(), FileDispositionInfo, &disposition, sizeof(disposition)) != FALSE;
  if (!marked && clearAttributes)
    SetAttributes(entry.handle.get(), entry.attributes & ~(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
  entry.handle.Close();
  return marked;
}

bool MatchesPattern(std::wstring_view name, std::wstring_view pattern) {
  if (pattern == L"*" || pattern == L"*.*") return true;
  return MatchFrom(name, pattern);
}

namespace {

// One level of the walk: a folder being emptied, with the names its listing gave.
struct Level {
  std::optional<Opened> folder;  // its handle; empty on the top level, which is the caller's
  std::vector<std::wstring> names;
  std::size_t next = 0;
  Outcome outcome;
};

// Lists the level's folder; false when it is no folder or the listing fails.
bool StartLevel(const Opened& folder, const Rules& rules, Level& level) {
  if (rules.onFolder) rules.onFolder(folder.path);
  if (!folder.IsFolder() || !ListNames(folder, level.names)) return false;
#ifdef VARNEL_TREE_DELETE_SEAM
  if (afterListingForTest) afterListingForTest(folder.path);
#endif
  return true;
}

void Settle(Outcome& outcome, bool gone, const Rules& rules) {
  if (gone) {
    ++outcome.removed;
  } else if (rules.stopAtFailure) {
    outcome.failed = true;  // the level ends here
  }
}

}  // namespace

// Depth first with the levels on the heap, not one call per level: a planted tree of any depth
// costs memory, never the thread's stack (the remover's copy has no other way to report). The
// depth is bounded all the same: an entry whose path from the volume's root is longer than the
// system reports (32,767 characters) cannot be opened and is left over.
Outcome DeleteContents(const Opened& top, const Rules& rules) {
  std::vector<Level> levels(1);
  if (!StartLevel(top, rules, levels[0])) {
    Outcome outcome;
    outcome.failed = true;
    return outcome;
  }
  for (;;) {
    Level& level = levels.back();
    if (level.outcome.failed || level.next == level.names.size()) {
      if (levels.size() == 1) return level.outcome;
      // The folder of a finished level goes once its entries have, when it is empty.
      Level done = std::move(level);
      levels.pop_back();
      Outcome& above = levels.back().outcome;
      above.leftOver += done.outcome.leftOver;
      const bool gone = DeleteOpened(*done.folder, !rules.keepProtectedFiles);
      if (!gone && done.outcome.leftOver == 0) ++above.leftOver;
      Settle(above, gone, rules);
      continue;
    }
    const std::wstring& name = level.names[level.next++];
    if (!MatchesPattern(name, rules.pattern)) continue;
    auto child = OpenChild(level.folder ? *level.folder : top, name);
    bool gone = false;
    if (!child) {
      ++level.outcome.leftOver;
    } else if (child->IsLink()) {
      gone = rules.removeLinks && DeleteOpened(*child, false);
      if (!gone) ++level.outcome.leftOver;
    } else if (child->IsFolder()) {
      Level below;
      below.folder = std::move(child);
      // A folder that cannot be listed ends at once; its deletion is still tried.
      if (!StartLevel(*below.folder, rules, below)) below.outcome.failed = true;
      levels.push_back(std::move(below));
      continue;
    } else if (rules.keepProtectedFiles && (child->attributes & kHideAttributes)) {
      continue;
    } else {
      gone = DeleteOpened(*child);
      if (!gone) ++level.outcome.leftOver;
    }
    Settle(level.outcome, gone, rules);
  }
}

}  // namespace treedelete
