#include "setup/commands/safe_replace.h"

#include <cwchar>

namespace safereplace {
namespace {

std::size_t NameStart(const std::wstring& path) {
  const std::size_t cut = path.find_last_of(L"\\/:");
  return cut == std::wstring::npos ? 0 : cut + 1;
}

// The long form of path, so a temporary name a few characters longer than the destination's does
// not fail where the destination itself would not.
std::wstring LongForm(const std::wstring& path) {
  if (path.rfind(L"\\\\?\\", 0) == 0) return path;
  const DWORD need = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (need == 0) return path;
  std::wstring full(need, L'\0');
  const DWORD n = GetFullPathNameW(path.c_str(), need, full.data(), nullptr);
  if (n == 0 || n >= need) return path;
  full.resize(n);
  if (full.rfind(L"\\\\.\\", 0) == 0) return path;  // a device path has no long form
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

}  // namespace

bool HasFileName(const std::wstring& path) { return NameStart(path) < path.size(); }

std::wstring TempBeside(const std::wstring& destination, unsigned attempt) {
  static const DWORD seed = (GetCurrentProcessId() << 12) ^ GetTickCount();
  wchar_t name[16];
  swprintf(name, 16, L"~SH%06X.tmp", static_cast<unsigned>((seed + attempt * 0x9E37u) & 0xFFFFFF));
  std::wstring temp = destination.substr(0, NameStart(destination)) + name;
  return temp.size() < MAX_PATH ? temp : LongForm(temp);
}

DWORD CheckReplaceable(const std::wstring& destination, DWORD refusedAttributes) {
  const DWORD a = GetFileAttributesW(destination.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return 0;
  if (a & (FILE_ATTRIBUTE_DIRECTORY | refusedAttributes)) return ERROR_ACCESS_DENIED;
  // The rename needs what an in-place overwrite needs, and delete access on top: a file in use
  // fails here, before the whole copy is made for nothing.
  HANDLE h = CreateFileW(destination.c_str(), GENERIC_WRITE | DELETE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  CloseHandle(h);
  return 0;
}

// An existing destination is replaced in place of being renamed over: the file keeps what it is
// besides its content (its security descriptor and owner, its other streams, its creation time),
// as an overwrite by the platform's copy kept them. A new destination takes the temporary file's
// name.
DWORD Commit(const std::wstring& temp, const std::wstring& destination) {
  if (GetFileAttributesW(destination.c_str()) != INVALID_FILE_ATTRIBUTES) {
    if (ReplaceFileW(destination.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
      return 0;
    const DWORD error = GetLastError();
    // Gone meanwhile: nothing left to keep, the rename below makes the file.
    if (error != ERROR_FILE_NOT_FOUND) {
      Discard(temp);
      return error;
    }
  }
  if (MoveFileExW(temp.c_str(), destination.c_str(), MOVEFILE_REPLACE_EXISTING)) return 0;
  const DWORD error = GetLastError();
  Discard(temp);
  return error;
}

void Discard(const std::wstring& temp) {
  const DWORD error = GetLastError();
  SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileW(temp.c_str());
  SetLastError(error);
}

}  // namespace safereplace
