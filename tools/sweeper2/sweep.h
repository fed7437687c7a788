// The remover's work: which folder it may empty, whether the medium can be written, and the
// removal itself. Windows only.
//
// Safety rules: only what lies inside the given folder is removed; a link or junction (any entry
// with FILE_ATTRIBUTE_REPARSE_POINT) is neither followed nor removed; the folder itself, its
// parent and drive roots are never removed, and a drive root is refused as the folder.
#pragma once
#include <string>
#include <string_view>

namespace sweeper {

// Exit codes of SWEEPER2.EXE.
enum ExitCode : int {
  kDone = 0,           // front: the removal is scheduled; copy: everything matching is gone
  kBadCommandLine = 1, // not "<folder>\<pattern> n"
  kRefusedFolder = 2,  // relative, climbing, a drive root, a link, or not an existing folder
  kReadOnlyMedium = 3, // the folder cannot be written (a CD-ROM, a write-protected volume)
  kCannotStart = 4,    // the copy in the temporary folder could not be made or started
  kLeftOver = 5,       // copy: some entries could not be removed
};

struct Target {
  std::wstring folder;   // absolute, ends with a backslash
  std::wstring pattern;  // a file-name pattern such as "*.*", no folder part
};

// Accepts "<absolute folder>\<pattern>" when the folder exists, is not a link, is not a drive
// root and the path has no "." or ".." parts. Returns kDone or kRefusedFolder/kBadCommandLine.
int ParseTarget(std::wstring_view argument, Target& target);

// True when nothing can be written into the folder: a CD-ROM drive, a read-only volume, or a
// probe file that cannot be created.
bool IsReadOnlyMedium(const std::wstring& folder);

// Removes every entry of target.folder matching target.pattern: files (read-only ones too) and
// folders with their whole contents. Links are left in place, never followed. skipPath (a full
// path, compared without case) is left alone, so the running copy never removes itself. Returns
// the number of entries that could not be removed.
int RemoveMatching(const Target& target, const std::wstring& skipPath);

}  // namespace sweeper
