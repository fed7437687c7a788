// The remover's work: which folder it may work in, how much of it is the installer's, whether the
// medium can be written, and the removal itself. Windows only.
//
// Safety rules: only what lies inside the given folder is removed; a link or junction (any entry
// with FILE_ATTRIBUTE_REPARSE_POINT) is neither followed nor removed; the folder itself, its
// parent and drive roots are never removed. A folder's whole contents go only when the folder is
// a medium of its own (see JudgeScope); anywhere else only the installer's own files and setup
// folders go (see MakePlan). docs/remover.md describes the rule for administrators.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "tools/sweeper2/target_syntax.h"

namespace sweeper {

// The installer's own files in the folder the launcher starts from.
inline constexpr const wchar_t* kInstallerFiles[] = {L"Doorman.exe", L"Doorman.lst", L"SWEEPER2.EXE"};

// Accepts "<absolute folder>\<pattern>" when SplitTarget does and the folder exists, is its own
// full path and is not a link. Returns kDone or kRefusedFolder/kBadCommandLine.
int ParseTarget(std::wstring_view argument, Target& target);

// True when nothing can be written into the folder: a CD-ROM drive, a read-only volume, or a
// probe file that cannot be created.
bool IsReadOnlyMedium(const std::wstring& folder);

// A folder that never counts as a medium, and never as a setup folder: it, and any folder that
// holds it, keep everything that is not the installer's. With withContents, every folder below it
// is protected too.
struct ProtectedFolder {
  std::wstring path;  // full long path, no trailing backslash
  bool withContents = false;
};

// The shell folders of this user and of all users (desktop, documents, downloads, pictures, music,
// videos, the profile and the profiles folder, Public, application data, start menus, OneDrive),
// Program Files, the system folders, the temporary folder, and the Windows folder with everything
// below it.
std::vector<ProtectedFolder> ProtectedFolders();

// True when folder (full path) is a protected folder, holds one, or lies below one withContents.
bool IsProtected(const std::wstring& folder, const std::vector<ProtectedFolder>& protectedFolders);

enum class Scope {
  WholeFolder,         // a medium of its own: everything matching the pattern goes
  InstallerFilesOnly,  // only the installer's own files and setup folders go
};

// WholeFolder only when the folder holds the launcher list "Doorman.lst", is not protected (see
// IsProtected), and is not the root of a drive other than a removable one (a medium copied to the
// root of a USB stick is a medium; C:\ or a network drive's root is not).
Scope JudgeScope(const std::wstring& folder, const std::vector<ProtectedFolder>& protectedFolders);

struct Plan {
  Scope scope = Scope::InstallerFilesOnly;
  Target target;
  // InstallerFilesOnly: the setup folders to remove whole, full paths without a trailing
  // backslash, each strictly inside target.folder.
  std::vector<std::wstring> setupFolders;
};

// Judges the scope and, for InstallerFilesOnly, finds the setup folders: for each setup entry
// (EXEC= value naming STAGEHAND.EXE) of the folder's Doorman.lst, the folder of its program, taken
// from the root of the folder's drive as the launcher runs it and from the folder itself as the
// medium was laid out. Such a folder counts only when it lies strictly inside target.folder with
// no link on the way, holds the entry's program file and "Stagehand.lst", and is not protected.
Plan MakePlan(const Target& target, const std::vector<ProtectedFolder>& protectedFolders);

// Carries the plan out. WholeFolder: every entry of the folder matching the pattern, files
// (read-only ones too) and folders with their whole contents. InstallerFilesOnly: of the entries
// matching the pattern only kInstallerFiles and the planned setup folders (and the folders between
// a setup folder and target.folder that are left empty). Links are left in place, never followed.
// skipPath (a full path, compared without case) is left alone, so the running copy never removes
// itself. Returns the number of entries that could not be removed.
int RemovePlanned(const Plan& plan, const std::wstring& skipPath);

}  // namespace sweeper
