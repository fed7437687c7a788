#include "tools/sweeper2/sweep.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <vector>

#include "common/list_reader.h"
#include "common/text.h"
#include "launcher/list_rules.h"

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


bool SamePath(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

std::wstring WithoutBackslash(std::wstring path) {
  while (path.size() > 3 && path.back() == L'\\') path.pop_back();
  return path;
}

// True when inner lies strictly below outer (both full paths, compared without case).
bool IsBelow(const std::wstring& inner, const std::wstring& outer) {
  std::wstring prefix = WithoutBackslash(outer);
  if (prefix.back() != L'\\') prefix += L'\\';
  const std::wstring path = WithoutBackslash(inner);
  return path.size() > prefix.size() && SamePath(path.substr(0, prefix.size()), prefix);
}

// Short names (PROGRA~1) would slip past a comparison with the known folders.
std::wstring LongPath(const std::wstring& path) {
  const DWORD needed = GetLongPathNameW(path.c_str(), nullptr, 0);
  if (needed == 0) return path;
  std::wstring longPath(needed, L'\0');
  const DWORD got = GetLongPathNameW(path.c_str(), longPath.data(), needed);
  if (got == 0 || got >= needed) return path;
  longPath.resize(got);
  return longPath;
}

DWORD AttributesOf(const std::wstring& path) { return GetFileAttributesW(path.c_str()); }

bool IsPlainFile(const std::wstring& path) {
  const DWORD a = AttributesOf(path);
  return a != INVALID_FILE_ATTRIBUTES && !(a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
}

bool IsDriveRoot(const std::wstring& folder, UINT* type) {
  wchar_t root[MAX_PATH + 1] = {};
  if (!GetVolumePathNameW(folder.c_str(), root, MAX_PATH + 1)) return false;
  if (!SamePath(WithoutBackslash(root), WithoutBackslash(folder))) return false;
  *type = GetDriveTypeW(root);
  return true;
}

// Every folder from below `outer` down to `inner` is a real folder, not a link.
bool NoLinkOnTheWay(const std::wstring& outer, const std::wstring& inner) {
  std::wstring path = WithoutBackslash(inner);
  const std::wstring stop = WithoutBackslash(outer);
  while (path.size() > stop.size()) {
    const DWORD a = AttributesOf(path);
    if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY) || IsLink(a)) return false;
    path.resize(path.find_last_of(L'\\'));
  }
  return SamePath(path, stop);
}

// The setup folder of one setup entry's program path, as the text names it from base (a folder
// ending with a backslash); empty when the text climbs, names a drive or is not plain.
std::wstring SetupFolderCandidate(const std::wstring& base, const std::wstring& program) {
  if (program.empty() || program.find_first_of(L":/") != std::wstring::npos || program.front() == L'\\')
    return {};
  const std::wstring folder = launchlist::FolderPart(base + program);
  if (folder.size() <= base.size() || HasOddParts(folder)) return {};
  const std::wstring full = FullPath(folder);
  if (full.empty() || !SamePath(full, folder)) return {};
  return WithoutBackslash(full);
}

// The program fields of the setup entries in the command sections of a launcher list.
std::vector<std::wstring> SetupPrograms(const std::wstring& listPath) {
  std::vector<std::wstring> programs;
  bool inCommands = false;
  listfile::ReadListFile(listPath, [&](const std::wstring& raw) {
    const std::wstring line = text::Trim(raw);
    const launchlist::Header header = launchlist::HeaderOf(line);
    if (header != launchlist::Header::None) inCommands = header != launchlist::Header::Init;
    std::wstring value;
    if (inCommands && launchlist::EntryValue(line, value) && launchlist::IsSetupEntry(value))
      programs.push_back(launchlist::SplitSetupEntry(value)[0]);
    return true;
  });
  return programs;
}

// Removes folder (the tree, then the folder) and then each folder above it up to stop that was
// left empty. Returns what could not be removed.
int RemoveSetupFolder(const std::wstring& folder, const std::wstring& stop, const std::wstring& skipPath) {
  const DWORD a = AttributesOf(folder);
  if (a == INVALID_FILE_ATTRIBUTES) return 0;
  const int leftOver = RemoveEntry(folder, a, skipPath);
  if (leftOver != 0) return leftOver;
  std::wstring parent = folder.substr(0, folder.find_last_of(L'\\'));
  while (IsBelow(parent, stop) && RemoveDirectoryW(parent.c_str())) parent.resize(parent.find_last_of(L'\\'));
  return 0;
}

std::wstring KnownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::wstring result;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path)) && path) result = path;
  CoTaskMemFree(path);
  return result;
}

}  // namespace

int ParseTarget(std::wstring_view argument, Target& target) {
  Target parsed;
  if (const int code = SplitTarget(argument, parsed); code != kDone) return code;
  target.pattern = parsed.pattern;
  const std::wstring& folder = parsed.folder;
  const std::wstring full = FullPath(folder);
  if (full.empty() || CompareStringOrdinal(full.c_str(), -1, folder.c_str(), -1, TRUE) != CSTR_EQUAL)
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

std::vector<ProtectedFolder> ProtectedFolders() {
  static const KNOWNFOLDERID* const kShellFolders[] = {
      &FOLDERID_Desktop,         &FOLDERID_Documents,         &FOLDERID_Downloads,
      &FOLDERID_Music,           &FOLDERID_Pictures,          &FOLDERID_Videos,
      &FOLDERID_Favorites,       &FOLDERID_Profile,           &FOLDERID_UserProfiles,
      &FOLDERID_Public,          &FOLDERID_PublicDesktop,     &FOLDERID_PublicDocuments,
      &FOLDERID_PublicDownloads, &FOLDERID_PublicMusic,       &FOLDERID_PublicPictures,
      &FOLDERID_PublicVideos,    &FOLDERID_RoamingAppData,    &FOLDERID_LocalAppData,
      &FOLDERID_ProgramData,     &FOLDERID_StartMenu,         &FOLDERID_Programs,
      &FOLDERID_Startup,         &FOLDERID_CommonStartMenu,   &FOLDERID_CommonPrograms,
      &FOLDERID_SkyDrive,        &FOLDERID_ProgramFiles,      &FOLDERID_ProgramFilesX86,
      &FOLDERID_ProgramFilesX64, &FOLDERID_ProgramFilesCommon, &FOLDERID_ProgramFilesCommonX86,
      &FOLDERID_System,          &FOLDERID_SystemX86,
  };
  std::vector<ProtectedFolder> folders;
  auto add = [&folders](const std::wstring& path, bool withContents) {
    if (path.empty()) return;
    folders.push_back({WithoutBackslash(LongPath(FullPath(path))), withContents});
  };
  for (const KNOWNFOLDERID* id : kShellFolders) add(KnownFolder(*id), false);
  add(KnownFolder(FOLDERID_Windows), true);
  wchar_t temp[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  if (n > 0 && n <= MAX_PATH) add(temp, false);
  return folders;
}

bool IsProtected(const std::wstring& folder, const std::vector<ProtectedFolder>& protectedFolders) {
  const std::wstring path = WithoutBackslash(LongPath(folder));
  for (const auto& p : protectedFolders) {
    if (p.path.empty()) continue;
    if (SamePath(path, p.path) || IsBelow(p.path, path)) return true;
    if (p.withContents && IsBelow(path, p.path)) return true;
  }
  return false;
}

Scope JudgeScope(const std::wstring& folder, const std::vector<ProtectedFolder>& protectedFolders) {
  if (!IsPlainFile(folder + L"Doorman.lst")) return Scope::InstallerFilesOnly;
  if (IsProtected(folder, protectedFolders)) return Scope::InstallerFilesOnly;
  UINT type = DRIVE_UNKNOWN;
  if (IsDriveRoot(folder, &type) && type != DRIVE_REMOVABLE) return Scope::InstallerFilesOnly;
  return Scope::WholeFolder;
}

Plan MakePlan(const Target& target, const std::vector<ProtectedFolder>& protectedFolders) {
  Plan plan;
  plan.target = target;
  plan.scope = JudgeScope(target.folder, protectedFolders);
  if (plan.scope == Scope::WholeFolder) return plan;

  const std::wstring driveRoot = launchlist::MediumDrive(target.folder) + L"\\";
  for (const std::wstring& program : SetupPrograms(target.folder + L"Doorman.lst")) {
    const std::wstring name = program.substr(program.find_last_of(L'\\') + 1);
    // As the launcher runs it (from the drive's root) and as the medium was laid out (from the
    // folder of its list, for a medium copied loose into another folder).
    for (const std::wstring& base : {driveRoot, target.folder}) {
      const std::wstring folder = SetupFolderCandidate(base, program);
      if (folder.empty() || !IsBelow(folder, target.folder) || !NoLinkOnTheWay(target.folder, folder)) continue;
      if (!IsPlainFile(folder + L"\\" + name) || !IsPlainFile(folder + L"\\Stagehand.lst")) continue;
      if (IsProtected(folder, protectedFolders)) continue;
      bool known = false;
      for (const auto& f : plan.setupFolders) known = known || SamePath(f, folder);
      if (!known) plan.setupFolders.push_back(folder);
    }
  }
  return plan;
}

int RemovePlanned(const Plan& plan, const std::wstring& skipPath) {
  const std::wstring& folder = plan.target.folder;
  if (plan.scope == Scope::WholeFolder) return RemoveTree(folder, plan.target.pattern, skipPath);

  // The pattern still limits what goes: collect the names it matches at the top of the folder.
  std::vector<std::wstring> matched;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileExW((folder + plan.target.pattern).c_str(), FindExInfoBasic, &data,
                                 FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : 1;
  do {
    if (!IsDotEntry(data.cFileName)) matched.emplace_back(data.cFileName);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  auto isMatched = [&matched](const std::wstring& name) {
    for (const auto& m : matched)
      if (SamePath(m, name)) return true;
    return false;
  };

  int leftOver = 0;
  for (const wchar_t* name : kInstallerFiles) {
    const std::wstring path = folder + name;
    if (isMatched(name) && IsPlainFile(path)) leftOver += RemoveEntry(path, AttributesOf(path), skipPath);
  }
  for (const auto& setup : plan.setupFolders) {
    const std::wstring below = setup.substr(folder.size());
    if (isMatched(below.substr(0, below.find(L'\\')))) leftOver += RemoveSetupFolder(setup, folder, skipPath);
  }
  return leftOver;
}

}  // namespace sweeper
