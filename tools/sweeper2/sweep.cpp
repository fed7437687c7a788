#include "tools/sweeper2/sweep.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "common/list_reader.h"
#include "common/medium_manifest.h"
#include "common/sha256.h"
#include "common/text.h"
#include "common/tree_delete.h"
#include "launcher/list_rules.h"

namespace sweeper {
namespace {

using treedelete::Opened;

std::wstring FullPath(const std::wstring& path) {
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return {};
  std::wstring full(needed, L'\0');
  const DWORD got = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (got == 0 || got >= needed) return {};
  full.resize(got);
  return full;
}

bool SamePath(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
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
  return path.size() > prefix.size() && SamePath(std::wstring_view(path).substr(0, prefix.size()), prefix);
}

// What a folder is, twice over: a file system that reports no identity still has a resolved
// path, and the same folder reached through another drive letter has the same identity.
struct Known {
  std::optional<treedelete::Identity> id;
  std::wstring finalPath;
};

Known KnownOf(HANDLE h) { return {treedelete::IdentityOf(h), treedelete::FinalPathOf(h)}; }

bool IsSame(const Known& a, const Known& b) {
  if (a.id && b.id && *a.id == *b.id) return true;
  return !a.finalPath.empty() && !b.finalPath.empty() && SamePath(a.finalPath, b.finalPath);
}

// Opens a folder as the system resolves its path (links followed), only to learn what it is.
std::optional<Known> KnownByPath(const std::wstring& path) {
  treedelete::Handle h(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h) return std::nullopt;
  return KnownOf(h.get());
}

// The folders above path (a resolved path), nearest first, up to the drive or share root.
std::vector<std::wstring> FoldersAbove(std::wstring path) {
  std::vector<std::wstring> above;
  for (;;) {
    const std::size_t slash = path.find_last_of(L'\\');
    if (slash == std::wstring::npos || slash < 2) break;
    path.resize(slash);
    if (path.size() == 2 && path[1] == L':') {
      above.push_back(path + L"\\");
      break;
    }
    // "\\server" alone is no folder.
    if (path.starts_with(L"\\\\") && path.find(L'\\', 2) == std::wstring::npos) break;
    above.push_back(path);
  }
  return above;
}

// The protected folders as what they are: each one, the folders that hold one, and those whose
// whole contents are protected.
struct ProtectedSet {
  std::vector<Known> folders, holders, containers;
};

ProtectedSet Resolve(const std::vector<ProtectedFolder>& list) {
  ProtectedSet set;
  for (const auto& p : list) {
    if (p.path.empty()) continue;
    const auto known = KnownByPath(p.path);
    if (!known) continue;  // a folder that is not there protects nothing
    set.folders.push_back(*known);
    if (p.withContents) set.containers.push_back(*known);
    for (const std::wstring& above : FoldersAbove(known->finalPath.empty() ? FullPath(p.path) : known->finalPath))
      if (const auto holder = KnownByPath(above)) set.holders.push_back(*holder);
  }
  return set;
}

bool IsProtectedFolder(const Opened& folder, const ProtectedSet& set) {
  const Known self = KnownOf(folder.handle.get());
  if (!self.id && self.finalPath.empty()) return true;  // cannot tell what it is
  auto isAny = [](const Known& k, const std::vector<Known>& list) {
    return std::any_of(list.begin(), list.end(), [&](const Known& p) { return IsSame(k, p); });
  };
  if (isAny(self, set.folders) || isAny(self, set.holders)) return true;
  if (set.containers.empty()) return false;
  // Every folder above, as the system resolved the path of the handle (a junction in a parent is
  // resolved there): none may be a folder whose contents are protected.
  if (self.finalPath.empty()) return true;
  for (const std::wstring& above : FoldersAbove(self.finalPath)) {
    const auto k = KnownByPath(above);
    if (!k) return true;
    if (isAny(*k, set.containers)) return true;
  }
  return false;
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

// The program fields of the setup entries in the command sections of the folder's launcher list,
// read through the folder's handle. A list that cannot be read, or has an over-long line, names
// nothing.
std::vector<std::wstring> SetupPrograms(const Opened& folder) {
  std::vector<std::wstring> programs;
  const auto list = treedelete::OpenChild(folder, L"Doorman.lst");
  if (!list || !list->IsFile()) return programs;
  bool inCommands = false;
  listfile::LineSplitter splitter(
      [&](std::string_view raw) {
        const std::wstring line = text::Trim(text::FromAnsi(listfile::CutAtNul(raw)));
        const launchlist::Header header = launchlist::HeaderOf(line);
        if (header != launchlist::Header::None) inCommands = header != launchlist::Header::Init;
        std::wstring value;
        if (inCommands && launchlist::EntryValue(line, value) && launchlist::IsSetupEntry(value))
          programs.push_back(launchlist::SplitSetupEntry(value)[0]);
        return true;
      },
      listfile::kMaxLineBytes);
  std::vector<char> chunk(1 << 16);
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(list->handle.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr)) return {};
    if (got == 0 || !splitter.Feed(std::string_view(chunk.data(), got))) break;
  }
  if (splitter.Overlong()) return {};
  splitter.Finish();
  return programs;
}

bool IsFileBelow(const Opened& folder, std::wstring_view relative) {
  const auto f = treedelete::OpenBelow(folder, relative);
  return f && f->IsFile();
}

// Reads a whole file through its handle, up to limit bytes; nothing when it is larger or unreadable.
std::optional<std::string> ReadWhole(const Opened& file, std::size_t limit) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.handle.get(), &size) || size.QuadPart < 0 ||
      static_cast<std::uint64_t>(size.QuadPart) > limit)
    return std::nullopt;
  std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
  DWORD got = 0;
  if (!bytes.empty() && (!ReadFile(file.handle.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) ||
                         got != bytes.size()))
    return std::nullopt;
  return bytes;
}

std::optional<std::wstring> FromUtf8(const std::string& s) {
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()), nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()), wide.data(), n);
  return wide;
}

// The manifest of the folder, when it holds one that reads as a manifest.
std::optional<std::vector<MediumFile>> ReadManifest(const Opened& folder) {
  const auto file = treedelete::OpenChild(folder, kManifestName);
  if (!file || !file->IsFile()) return std::nullopt;
  const auto bytes = ReadWhole(*file, manifest::kMaxBytes);
  if (!bytes) return std::nullopt;
  const auto entries = manifest::Parse(*bytes);
  if (!entries) return std::nullopt;
  std::vector<MediumFile> files;
  for (const auto& e : *entries) {
    auto path = FromUtf8(e.path);
    if (!path) return std::nullopt;
    files.push_back({std::move(*path), e.size, e.hash});
  }
  return files;
}

// True when the opened file is the one the manifest lists: the same size and SHA-256, read through
// the very handle that then deletes it.
bool MatchesManifest(const Opened& file, const MediumFile& listed) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.handle.get(), &size) || static_cast<std::uint64_t>(size.QuadPart) != listed.size) return false;
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(file.handle.get(), start, nullptr, FILE_BEGIN)) return false;
  sha256::Hasher hasher;
  std::vector<char> block(1 << 16);
  std::uint64_t total = 0;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.handle.get(), block.data(), static_cast<DWORD>(block.size()), &got, nullptr)) return false;
    if (got == 0) break;
    hasher.Add(block.data(), got);
    total += got;
  }
  return total == listed.size && sha256::ToHex(hasher.Finish()) == listed.hash;
}

// Deletes the entry at relative below folder when it is a plain file. Returns what is left over
// (0 or 1); an entry that is not there, or is no plain file, is not ours to count.
int RemoveFileBelow(const Opened& folder, std::wstring_view relative) {
  auto f = treedelete::OpenBelow(folder, relative);
  if (!f || !f->IsFile()) return 0;
  return treedelete::DeleteOpened(*f) ? 0 : 1;
}

// Removes the folder at relative below root when it is empty, then each folder above it up to root
// that is left empty.
void RemoveEmptyFolders(const Opened& root, std::wstring relative) {
  while (!relative.empty()) {
    auto folder = treedelete::OpenBelow(root, relative);
    if (!folder || !folder->IsFolder() || !treedelete::DeleteOpened(*folder)) return;
    const std::size_t slash = relative.find_last_of(L'\\');
    relative.resize(slash == std::wstring::npos ? 0 : slash);
  }
}

int RemoveByManifest(const Opened& root, const Plan& plan, const std::function<bool(std::wstring_view)>& matched) {
  int leftOver = 0;
  std::vector<std::wstring> folders;
  for (const MediumFile& listed : plan.files) {
    if (!matched(listed.path) || SamePath(listed.path, kManifestName)) continue;
    auto file = treedelete::OpenBelow(root, listed.path);
    if (!file) continue;  // gone, or reached only through a link: nothing of ours to delete
    if (!file->IsFile() || !MatchesManifest(*file, listed) || !treedelete::DeleteOpened(*file)) {
      ++leftOver;
      continue;
    }
    const std::size_t slash = listed.path.find_last_of(L'\\');
    if (slash != std::wstring::npos) folders.push_back(listed.path.substr(0, slash));
  }
  // Deepest first, so a folder is tried once its subfolders have gone.
  std::sort(folders.begin(), folders.end(), [](const std::wstring& a, const std::wstring& b) {
    return std::count(a.begin(), a.end(), L'\\') > std::count(b.begin(), b.end(), L'\\');
  });
  for (const std::wstring& folder : folders) RemoveEmptyFolders(root, folder);
  for (const wchar_t* name : kInstallerFiles)
    if (matched(name)) leftOver += RemoveFileBelow(root, name);
  if (matched(kManifestName)) leftOver += RemoveFileBelow(root, kManifestName);
  return leftOver;
}

int RemoveInstallerFiles(const Opened& root, const Plan& plan, const std::function<bool(std::wstring_view)>& matched) {
  int leftOver = 0;
  for (const wchar_t* name : kInstallerFiles)
    if (matched(name)) leftOver += RemoveFileBelow(root, name);
  treedelete::Rules rules;  // read-only files go; links stay and count
  for (const std::wstring& setup : plan.setupFolders) {
    if (!IsBelow(setup, plan.target.folder)) continue;
    const std::wstring relative = setup.substr(plan.target.folder.size());
    if (!matched(relative)) continue;
    auto folder = treedelete::OpenBelow(root, relative);
    if (!folder || !folder->IsFolder()) continue;
    const treedelete::Outcome outcome = treedelete::DeleteContents(*folder, rules);
    leftOver += outcome.leftOver;
    if (outcome.leftOver != 0 || outcome.failed) continue;
    folder.reset();
    RemoveEmptyFolders(root, relative);
  }
  return leftOver;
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
  const auto opened = treedelete::OpenPath(full);
  if (!opened || !opened->IsFolder()) return kRefusedFolder;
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
    if (!path.empty()) folders.push_back({path, withContents});
  };
  for (const KNOWNFOLDERID* id : kShellFolders) add(KnownFolder(*id), false);
  add(KnownFolder(FOLDERID_Windows), true);
  wchar_t temp[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  if (n > 0 && n <= MAX_PATH) add(temp, false);
  return folders;
}

bool IsProtected(const std::wstring& folder, const std::vector<ProtectedFolder>& protectedFolders) {
  const auto opened = treedelete::OpenPath(folder);
  if (!opened || !opened->IsFolder()) return true;
  return IsProtectedFolder(*opened, Resolve(protectedFolders));
}

// The folder is opened once: its lists are read, the plan is made and carried out through this
// one handle, so a link above it re-pointed meanwhile cannot move the work to another folder.
Plan MakePlan(const Target& target, const std::vector<ProtectedFolder>& protectedFolders) {
  Plan plan;
  plan.target = target;
  auto opened = treedelete::OpenPathToRead(target.folder);  // never deleted itself
  if (!opened || !opened->IsFolder()) return plan;
  plan.folder = std::make_shared<const Opened>(std::move(*opened));
  const Opened* root = plan.folder.get();
  if (auto files = ReadManifest(*root)) {
    plan.scope = Scope::Manifest;
    plan.files = std::move(*files);
    return plan;
  }

  const ProtectedSet set = Resolve(protectedFolders);
  const std::wstring driveRoot = launchlist::MediumDrive(target.folder) + L"\\";
  for (const std::wstring& program : SetupPrograms(*root)) {
    const std::wstring name = program.substr(program.find_last_of(L'\\') + 1);
    // As the launcher runs it (from the drive's root) and as the medium was laid out (from the
    // folder of its list, for a medium copied loose into another folder).
    for (const std::wstring& base : {driveRoot, target.folder}) {
      const std::wstring folder = SetupFolderCandidate(base, program);
      if (folder.empty() || !IsBelow(folder, target.folder)) continue;
      // Opened part by part from the folder: no link on the way, and judged by what it is.
      const auto opened = treedelete::OpenBelow(*root, folder.substr(target.folder.size()));
      if (!opened || !opened->IsFolder()) continue;
      if (!IsFileBelow(*opened, name) || !IsFileBelow(*opened, L"Stagehand.lst")) continue;
      if (IsProtectedFolder(*opened, set)) continue;
      bool known = false;
      for (const auto& f : plan.setupFolders) known = known || SamePath(f, folder);
      if (!known) plan.setupFolders.push_back(folder);
    }
  }
  return plan;
}

int RemovePlanned(const Plan& plan) {
  const Opened* root = plan.folder.get();
  if (!root) return 1;
  // The pattern limits what goes by the name at the top of the folder.
  const std::function<bool(std::wstring_view)> matched = [&plan](std::wstring_view relative) {
    return treedelete::MatchesPattern(relative.substr(0, relative.find(L'\\')), plan.target.pattern);
  };
  return plan.scope == Scope::Manifest ? RemoveByManifest(*root, plan, matched)
                                       : RemoveInstallerFiles(*root, plan, matched);
}

}  // namespace sweeper
