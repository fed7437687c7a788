#include "common/nt_file.h"

#include <winternl.h>

#include <cstdint>
#include <memory>

namespace ntfile {

namespace {

constexpr ULONG kSynchronousIo = 0x00000020;     // FILE_SYNCHRONOUS_IO_NONALERT
constexpr ULONG kOpenReparsePoint = 0x00200000;  // FILE_OPEN_REPARSE_POINT
constexpr ULONG kCaseInsensitive = 0x00000040;   // OBJ_CASE_INSENSITIVE

using NtCreateFileCall = LONG(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER,
                                      ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using StatusToErrorCall = ULONG(NTAPI*)(LONG);

// Looked up at run time: the import library of ntdll is no part of the toolchain's defaults.
template <typename Fn>
Fn NtdllEntry(const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), name)));
}

}  // namespace

LONG CreateRelative(HANDLE folder, std::wstring_view name, ACCESS_MASK access, ULONG share, ULONG disposition,
                    ULONG options, PSECURITY_DESCRIPTOR sd, HANDLE& h) {
  h = nullptr;
  static const auto call = NtdllEntry<NtCreateFileCall>("NtCreateFile");
  if (!call) return static_cast<LONG>(0xC0000002);  // STATUS_NOT_IMPLEMENTED
  UNICODE_STRING text;
  text.Buffer = const_cast<PWSTR>(name.data());
  text.Length = text.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  OBJECT_ATTRIBUTES attributes{};
  attributes.Length = sizeof(attributes);
  attributes.RootDirectory = folder;
  attributes.ObjectName = &text;
  attributes.Attributes = kCaseInsensitive;
  attributes.SecurityDescriptor = sd;
  IO_STATUS_BLOCK io{};
  const LONG status = call(&h, access | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL, share,
                           disposition, options | kOpenReparsePoint | kSynchronousIo, nullptr, 0);
  if (status < 0) h = nullptr;
  return status;
}

DWORD ErrorOf(LONG status) {
  static const auto call = NtdllEntry<StatusToErrorCall>("RtlNtStatusToDosError");
  return call ? call(status) : ERROR_GEN_FAILURE;
}

std::wstring ReportedName(HANDLE h) {
  constexpr DWORD kBytes = sizeof(FILE_NAME_INFO) + 65536;
  auto buffer = std::make_unique<std::uint64_t[]>(kBytes / sizeof(std::uint64_t) + 1);
  auto* info = reinterpret_cast<FILE_NAME_INFO*>(buffer.get());
  if (!GetFileInformationByHandleEx(h, FileNameInfo, info, kBytes)) return {};
  return std::wstring(info->FileName, info->FileNameLength / sizeof(wchar_t));
}

std::wstring Joined(const std::wstring& folderName, std::wstring_view name) {
  std::wstring path = folderName;
  if (path.empty() || path.back() != L'\\') path += L'\\';
  path += name;
  return path;
}

bool SameName(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

}  // namespace ntfile
