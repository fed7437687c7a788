/*
 * Opens one existing file relative to a folder handle and gives the new handle out only after
 * checking what was really opened. The name is screened first, then ntdll's NtCreateFile resolves
 * it against the folder's handle, so the folder's path is not walked again. Attributes, link count
 * and reported name are then read through the new handle, so they describe the opened file even if
 * the path changes meanwhile.
 */
#include "setup/commands/held_file.h"

#include <winternl.h>

#include <memory>

namespace heldfile {
namespace {

// NtCreateFile's values (ntifs.h), under names of our own.
constexpr ULONG kFileOpen = 1;
constexpr ULONG kSynchronousIo = 0x00000020;     // FILE_SYNCHRONOUS_IO_NONALERT
constexpr ULONG kNonDirectoryFile = 0x00000040;  // FILE_NON_DIRECTORY_FILE
constexpr ULONG kOpenReparsePoint = 0x00200000;  // FILE_OPEN_REPARSE_POINT
constexpr ULONG kCaseInsensitive = 0x00000040;   // OBJ_CASE_INSENSITIVE
constexpr DWORD kLinkEncountered = 4395;

using NtCreateFileCall = LONG(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER,
                                      ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using StatusToErrorCall = ULONG(NTAPI*)(LONG);

template <typename Fn>
Fn NtdllEntry(const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), name)));
}

std::wstring ReportedName(HANDLE h) {
  constexpr DWORD kBytes = sizeof(FILE_NAME_INFO) + 65536;
  // Allocating 64-bit units aligns the buffer for the structure; the extra unit covers a remainder
  // lost in the division.
  auto buffer = std::make_unique<std::uint64_t[]>(kBytes / sizeof(std::uint64_t) + 1);
  auto* info = reinterpret_cast<FILE_NAME_INFO*>(buffer.get());
  // The empty name returned on failure never equals an expected one, so the caller refuses the
  // file.
  if (!GetFileInformationByHandleEx(h, FileNameInfo, info, kBytes)) return {};
  return std::wstring(info->FileName, info->FileNameLength / sizeof(wchar_t));
}

bool SameText(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

}  // namespace

treedelete::Handle OpenExisting(const treedelete::Opened& folder, const std::wstring& name, ACCESS_MASK access,
                                ULONG share, DWORD* error) {
  auto fail = [&](DWORD code) {
    if (error) *error = code;
    return treedelete::Handle();
  };
  // A separator would leave this one folder level, and a colon could select an alternate data
  // stream.
  if (!folder.handle || name.empty() || name == L"." || name == L".." ||
      name.find_first_of(L"\\/:") != std::wstring::npos) {
    return fail(ERROR_BAD_PATHNAME);
  }
  static const auto create = NtdllEntry<NtCreateFileCall>("NtCreateFile");
  static const auto toError = NtdllEntry<StatusToErrorCall>("RtlNtStatusToDosError");
  if (!create) return fail(ERROR_CALL_NOT_IMPLEMENTED);
  UNICODE_STRING text;
  text.Buffer = const_cast<PWSTR>(name.c_str());
  // The length counts bytes without the terminator: "a.txt" gives 10.
  text.Length = text.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  OBJECT_ATTRIBUTES attributes{};
  attributes.Length = sizeof(attributes);
  attributes.RootDirectory = folder.handle.get();
  attributes.ObjectName = &text;
  attributes.Attributes = kCaseInsensitive;
  IO_STATUS_BLOCK io{};
  HANDLE raw = nullptr;
  // The attribute query below needs FILE_READ_ATTRIBUTES, and the synchronous option requires
  // SYNCHRONIZE.
  const LONG status = create(&raw, access | FILE_READ_ATTRIBUTES | SYNCHRONIZE, &attributes, &io, nullptr, 0, share,
                             kFileOpen, kNonDirectoryFile | kOpenReparsePoint | kSynchronousIo, nullptr, 0);
  if (status < 0) return fail(toError ? toError(status) : ERROR_OPEN_FAILED);
  treedelete::Handle h(raw);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h.get(), &info)) return fail(GetLastError());
  // A root's name already ends with a backslash: "\" gives "\a.txt", while "\APP" gives
  // "\APP\a.txt".
  const std::wstring expected =
      (!folder.name.empty() && folder.name.back() == L'\\') ? folder.name + name : folder.name + L'\\' + name;
  // Links show up here because the open stopped at the reparse point itself.
  if ((info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) || info.nNumberOfLinks > 1 ||
      !SameText(ReportedName(h.get()), expected)) {
    return fail(kLinkEncountered);
  }
  return h;
}

}  // namespace heldfile
