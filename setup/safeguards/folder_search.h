// The folder-tree search and the free-space query of the pre-flight checks. Windows only.
#pragma once
#include <cstdint>
#include <string>

#include "setup/control/operator_ui.h"

namespace foldersearch {

// The first place below startFolder (ending with a backslash) where name exists: name may be a
// file or folder name (its long name or its 8.3 short name, as the system's lookup matches them),
// a relative path or a pattern with "*" and "?". A folder's own entries come
// before its subfolders, earlier-listed subfolders are searched whole before later ones. Folders
// that are links (junctions, symbolic links) are not entered, so the search ends on any tree.
// Result: the folder where it matched followed by name as given; empty when nothing matches.
std::wstring FindInFolderTree(const std::wstring& startFolder, const std::wstring& name);

// True when path is a folder reached from its drive's root without a link at any level, and no
// level below the root is owned by a standard user: a data folder found so may be taken. A folder
// a user made first (VORNICK_SYS at a drive root, before any install) is theirs, not ours.
bool IsTrustedFolder(const std::wstring& path);

// Free space of a drive root ("D:\") available to this user, in KB (truncated), or -1. Shows the
// root on the status display (kind 3). On -1 pendingMessage holds the reason, except when
// "kernel32.dll" or its GetDiskFreeSpaceExW cannot be reached: then an error box has said so.
std::int64_t GetDriveFreeKB(const std::wstring& root, setup::OperatorUi& ui, std::wstring& pendingMessage);

}  // namespace foldersearch
