#include "tools/sweeper2/sweep.h"

#include <windows.h>

#include <vector>

namespace sweeper {
namespace {

bool IsLink(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

bool IsDotEntry(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

std::wstring FullPath(const std::wstring& path) {
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return {};
  std::wstring full(needed, L'\0');
  const DWORD got = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (got == 0 || got >= needed) return {};
  full.resize(got);
  return full;
}

bool IsAbsolute(std::wstring_view path) {
  const bool letter = path.size() >= 3 && path[1] == L':' && path[2] == L'\\';
  const bool unc = path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\';
  return letter || unc;
}

// Any "." or ".." part, or a doubled backslash after the start, would let the text name
// something other than what it seems to.
bool HasOddParts(std::wstring_view path) {
  const std::size_t start = (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\') ? 2 : 0;
  std::size_t partBegin = start;
  for (std::size_t i = start; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != L'\\' && path[i] != L'/') continue;
    const std::wstring_view part = path.substr(partBegin, i - partBegin);
    if (part == L"." || part == L"..") return true;
    if (part.empty() && i < path.size() && i > start) return true;
    partBegin = i + 1;
  }
  return path.find(L'/') != std::wstring_view::npos;
}

bool RemoveFile(const std::wstring& path, DWORD attributes) {
  if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  return DeleteFileW(path.c_str()) != FALSE;
}

int RemoveTree(const std::wstring& folder, const std::wstring& pattern, const std::wstring& skipPath);

// Removes one entry found in a folder; a link stays where it is and counts as left over.
int RemoveEntry(const std::wstring& path, DWORD attributes, const std::wstring& skipPath) {
  if (IsLink(attributes)) return 1;
  if (CompareStringOrdinal(path.c_str(), -1, skipPath.c_str(), -1, TRUE) == CSTR_EQUAL) return 0;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    int leftOver = RemoveTree(path + L"\\", L"*", skipPath);
    if (leftOver == 0) {
      if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_DIRECTORY);
      if (!RemoveDirectoryW(path.c_str())) ++leftOver;
    }
    return leftOver;
  }
  return RemoveFile(path, attributes) ? 0 : 1;
}

int RemoveTree(const std::wstring& folder, const std::wstring& pattern, const std::wstring& skipPath) {
  // Collect first: removing while enumerating may skip entries.
  struct Entry {
    std::wstring path;
    DWORD attributes;
  };
  std::vector<Entry> entries;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileExW((folder + pattern).c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                 nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : 1;
  do {
    if (!IsDotEntry(data.cFileName)) entries.push_back({folder + data.cFileName, data.dwFileAttributes});
  } while (FindNextFileW(find, &data));
  FindClose(find);

  int leftOver = 0;
  for (const auto& entry : entries) leftOver += RemoveEntry(entry.path, entry.attributes, skipPath);
  return leftOver;
}

}  // namespace

int ParseTarget(std::wstring_view argument, Target& target) {
  const std::size_t slash = argument.find_last_of(L'\\');
  if (slash == std::wstring_view::npos || slash + 1 >= argument.size()) return kBadCommandLine;
  std::wstring folder(argument.substr(0, slash + 1));
  target.pattern = std::wstring(argument.substr(slash + 1));
  if (target.pattern.find_first_of(L":/") != std::wstring::npos) return kBadCommandLine;
  if (!IsAbsolute(folder) || HasOddParts(folder)) return kRefusedFolder;
  const std::wstring full = FullPath(folder);
  if (full.empty() || CompareStringOrdinal(full.c_str(), -1, folder.c_str(), -1, TRUE) != CSTR_EQUAL)
    return kRefusedFolder;

  wchar_t root[MAX_PATH + 1] = {};
  if (!GetVolumePathNameW(full.c_str(), root, MAX_PATH + 1)) return kRefusedFolder;
  // A medium copied to the root of a removable stick is emptied like any medium folder; the root
  // of a fixed or network drive never is (a launcher started from C:\ must not wipe C:).
  if (CompareStringOrdinal(root, -1, full.c_str(), -1, TRUE) == CSTR_EQUAL &&
      GetDriveTypeW(root) != DRIVE_REMOVABLE)
    return kRefusedFolder;

  const DWORD attributes = GetFileAttributesW(full.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) || IsLink(attributes))
    return kRefusedFolder;
  target.folder = full;
  return kDone;
}

bool IsReadOnlyMedium(const std::wstring& folder) {
  wchar_t root[MAX_PATH + 1] = {};
  if (GetVolumePathNameW(folder.c_str(), root, MAX_PATH + 1)) {
    if (GetDriveTypeW(root) == DRIVE_CDROM) return true;
    DWORD flags = 0;
    if (GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
        (flags & FILE_READ_ONLY_VOLUME))
      return true;
  }
  wchar_t probe[MAX_PATH + 1] = {};
  if (!GetTempFileNameW(folder.c_str(), L"swp", 0, probe)) return true;
  DeleteFileW(probe);
  return false;
}

int RemoveMatching(const Target& target, const std::wstring& skipPath) {
  return RemoveTree(target.folder, target.pattern, skipPath);
}

}  // namespace sweeper
