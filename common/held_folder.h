// Folders and files that an administrator's program writes in, judged through handles. A path is
// opened from its volume's root one level at a time, each level relative to the handle of the
// level above and checked by the name its handle reports (a link shows another name, also under
// Wine, which follows a host link even when asked not to), so a link planted or swapped in at
// any level is refused instead of followed. Missing levels are created the same way, with the
// protected descriptor. Windows only.
#pragma once
#include <windows.h>

#include <optional>
#include <string>

#include "common/tree_delete.h"

namespace heldfolder {

// Owner Administrators; SYSTEM and Administrators full control, Users read and execute; nothing
// inherited from above (a drive root lets Authenticated Users change what is made in it).
inline constexpr wchar_t kProtectedSddl[] = L"O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";

// The protected descriptor as SECURITY_ATTRIBUTES for CreateDirectoryW and the like.
class ProtectedSecurity {
 public:
  ProtectedSecurity();
  ~ProtectedSecurity();
  ProtectedSecurity(const ProtectedSecurity&) = delete;
  ProtectedSecurity& operator=(const ProtectedSecurity&) = delete;
  // Null when the descriptor could not be made.
  SECURITY_ATTRIBUTES* get() { return attributes_.lpSecurityDescriptor ? &attributes_ : nullptr; }
  PSECURITY_DESCRIPTOR descriptor() const { return attributes_.lpSecurityDescriptor; }

 private:
  SECURITY_ATTRIBUTES attributes_{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
};

// True when the object's owner is SYSTEM, the Administrators, TrustedInstaller or the account
// running us: what a standard user made is owned by that user.
// The handle needs READ_CONTROL.
bool HasTrustedOwner(HANDLE h);

struct Options {
  bool create = false;        // make missing levels, with the protected descriptor
  bool trustedOwners = false; // every level below the root must have a trusted owner
};

struct Failure {
  std::wstring path;  // the level that failed, as spelled from the given path
  DWORD error = 0;    // the system's code, or 4395 (ERROR_REPARSE_POINT_ENCOUNTERED) for a link or
                      // a handle that reports another name
};

// Opens the folder at path ("C:\a\b" or "\\server\share\a"; a trailing backslash is fine) level by
// level as described above. Nothing when a level is missing (and not created), is no folder, is a
// link, reports another name or, with trustedOwners, has an owner that is not trusted.
std::optional<treedelete::Opened> OpenFolder(const std::wstring& path, const Options& options,
                                             Failure* failure = nullptr);

enum class FileMode { Append, Replace, Read, Update };

// Opens or creates the file `name` (one path part) of an opened folder, relative to its handle,
// never through a link: refused when it is a link, a folder, a file with a second hard link, or
// when its handle reports another name. Append creates a missing file and writes at the end;
// Replace creates it or empties it (only a file that passed those checks); Read opens it as it is;
// Update creates it or opens it for reading and writing as it is.
// The returned handle is closed by the caller's treedelete::Handle.
treedelete::Handle OpenFileIn(const treedelete::Opened& folder, const std::wstring& name, FileMode mode,
                              DWORD* error = nullptr);

// Opens the existing file name of an opened folder with the access and sharing a caller needs
// beyond those modes (a program held against replacement until it runs; the backup archive, whose
// descriptor is set and which is renamed through the handle), with the same checks.
treedelete::Handle OpenExistingIn(const treedelete::Opened& folder, const std::wstring& name, ACCESS_MASK access,
                                  ULONG share, DWORD* error = nullptr);

// Splits a full file path into its folder and its last part; false for a path without a folder.
bool SplitPath(const std::wstring& path, std::wstring& folder, std::wstring& name);

}  // namespace heldfolder
