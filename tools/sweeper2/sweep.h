// The remover's work: which folder it may work in, what in it belongs to the installer, whether
// the medium can be written, and the removal itself. Windows only.
//
// Safety rules: only what lies inside the given folder is removed, and only what the medium
// consists of: the files its manifest lists, when they still match it, else only the installer's
// own files and setup folders (see MakePlan); no mode empties a folder whole. Everything is opened
// without following links and judged and deleted through its handle (common/tree_delete.h): a
// link is never entered and never removed, also one that appears while the remover works. The
// folder itself, its parent and drive roots are never removed. docs/remover.md describes the rule
// for administrators.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/tree_delete.h"
#include "tools/sweeper2/target_syntax.h"

namespace sweeper {

// The installer's own files in the folder the launcher starts from.
inline constexpr const wchar_t* kInstallerFiles[] = {L"Doorman.exe", L"Doorman.lst", L"SWEEPER2.EXE"};
// The medium's manifest (common/medium_manifest.h), beside Doorman.lst.
inline constexpr wchar_t kManifestName[] = L"Medium.manifest";

// Accepts "<absolute folder>\<pattern>" when SplitTarget does and the folder is its own full path
// and, opened without following a link, is a folder and no link. Returns kDone or
// kRefusedFolder/kBadCommandLine.
int ParseTarget(std::wstring_view argument, Target& target);

// True when nothing can be written into the folder: a CD-ROM drive, a read-only volume, or a
// probe file that cannot be created.
bool IsReadOnlyMedium(const std::wstring& folder);

// A folder that is never a setup folder: it, and any folder that holds it, keep everything that
// is not the installer's. With withContents, every folder below it is protected too.
struct ProtectedFolder {
  std::wstring path;  // as the system resolves it; links in it are followed
  bool withContents = false;
};

// The shell folders of this user and of all users (desktop, documents, downloads, pictures, music,
// videos, the profile and the profiles folder, Public, application data, start menus, OneDrive),
// Program Files, the system folders, the temporary folder, and the Windows folder with everything
// below it.
std::vector<ProtectedFolder> ProtectedFolders();

// True when folder is a protected folder, holds one, or lies below one withContents. Folders are
// compared by what they are (volume and file identity, or the path the system resolves for them),
// however they are spelled (another drive letter, "\\?\", a short name, a link in a folder above).
// A folder that cannot be opened counts as protected.
bool IsProtected(const std::wstring& folder, const std::vector<ProtectedFolder>& protectedFolders);

// One file of the medium's manifest.
struct MediumFile {
  std::wstring path;  // relative to the folder, backslashes
  std::uint64_t size = 0;
  std::string hash;  // SHA-256, 64 lowercase hex digits
};

enum class Scope {
  Manifest,            // the folder holds a readable manifest: the files it lists go
  InstallerFilesOnly,  // only the installer's own files and setup folders go
};

struct Plan {
  Scope scope = Scope::InstallerFilesOnly;
  Target target;
  // The folder as MakePlan opened it, held for RemovePlanned: the lists are read, and everything is
  // judged and deleted, through this one handle. Empty when the folder could not be opened.
  std::shared_ptr<const treedelete::Opened> folder;
  std::vector<MediumFile> files;  // Manifest: the manifest's files
  // InstallerFilesOnly: the setup folders to remove, full paths without a trailing backslash,
  // each strictly inside target.folder.
  std::vector<std::wstring> setupFolders;
};

// Opens the folder (as ParseTarget judged it) and reads its lists through that handle. Manifest
// when the folder holds "Medium.manifest" that reads as a manifest; else
// InstallerFilesOnly with the setup folders: for each setup entry (EXEC= value naming
// STAGEHAND.EXE) of the folder's Doorman.lst, the folder of its program, taken from the root of the
// folder's drive as the launcher runs it and from the folder itself as the medium was laid out.
// Such a folder counts only when it lies strictly inside target.folder with no link on the way,
// holds the entry's program file and "Stagehand.lst", and is not protected.
Plan MakePlan(const Target& target, const std::vector<ProtectedFolder>& protectedFolders);

// Carries the plan out in the folder MakePlan opened (never by its path again); of the entries at the top of the folder only those matching the pattern
// are touched. Manifest: each listed file whose size and SHA-256 (read through the handle it is
// deleted with) match the manifest, then the folders the manifest names that are left empty, then
// kInstallerFiles and the manifest. InstallerFilesOnly: kInstallerFiles, the planned setup folders
// with their contents, and the folders between a setup folder and target.folder left empty.
// Read-only files go too; links stay. Returns the number of entries that should have gone and
// did not (a listed file that no longer matches counts).
int RemovePlanned(const Plan& plan);

}  // namespace sweeper
