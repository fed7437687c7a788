// Files and folders opened relative to a folder handle through NtCreateFile, which Win32 offers no
// call for: the base of the handle-based deletion and of the held folders. Windows only.
#pragma once
#include <windows.h>

#include <string>
#include <string_view>

namespace ntfile {

// NtCreateFile's values (ntifs.h), under names of our own.
inline constexpr ULONG kFileOpen = 1;
inline constexpr ULONG kFileCreate = 2;
inline constexpr ULONG kFileOpenIf = 3;
inline constexpr ULONG kDirectoryFile = 0x00000001;     // FILE_DIRECTORY_FILE
inline constexpr ULONG kNonDirectoryFile = 0x00000040;  // FILE_NON_DIRECTORY_FILE
inline constexpr ULONG kOpenForBackup = 0x00004000;     // FILE_OPEN_FOR_BACKUP_INTENT
inline constexpr LONG kNameCollision = static_cast<LONG>(0xC0000035);  // STATUS_OBJECT_NAME_COLLISION
// A link where a folder or file was asked for (ERROR_REPARSE_POINT_ENCOUNTERED of newer headers).
inline constexpr DWORD kLinkEncountered = 4395;

// Opens or creates `name` relative to folder, never following a link in its last part (the
// handle then stands for the link), synchronous, names compared without regard to case; sd is the
// new object's descriptor or null. Returns the NTSTATUS; the handle goes to h (null on failure).
LONG CreateRelative(HANDLE folder, std::wstring_view name, ACCESS_MASK access, ULONG share, ULONG disposition,
                    ULONG options, PSECURITY_DESCRIPTOR sd, HANDLE& h);

// The Win32 error code of an NTSTATUS.
DWORD ErrorOf(LONG status);

// The path the handle reports, from its volume's root ("\dir\name"); empty when it tells none.
std::wstring ReportedName(HANDLE h);

// The path of name below folderName, as a handle of it would report it.
std::wstring Joined(const std::wstring& folderName, std::wstring_view name);

// Ordinal comparison without regard to case, as the file system compares names.
bool SameName(std::wstring_view a, std::wstring_view b);

}  // namespace ntfile
