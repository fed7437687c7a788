// A file of a held folder (common/held_folder.h) opened with the access and sharing a caller
// needs beyond OpenFileIn's three modes: the program the engine starts, held so that nobody can
// replace, change or delete it until it runs, and the backup archive, whose descriptor is set and
// which is renamed through the handle. Windows only.
#pragma once
#include <windows.h>

#include <string>

#include "common/held_folder.h"

namespace heldfile {

// Opens the existing file `name` (one path part) of folder relative to its handle, never through a
// link, with access and share as given: refused (error 4395) when it is a link, a folder, a file
// with a second hard link, or when its handle reports another name than folder's followed by name.
treedelete::Handle OpenExisting(const treedelete::Opened& folder, const std::wstring& name, ACCESS_MASK access,
                                ULONG share, DWORD* error = nullptr);

}  // namespace heldfile
