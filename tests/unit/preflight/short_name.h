#pragma once
// The 8.3 short name that the system gives an entry.
#include <windows.h>

#include <string>

namespace preflighttest {

// The short form of path's last part; empty when the system gives none other than the long name
// (a volume with short names switched off).
inline std::wstring ShortNameOf(const std::wstring& path) {
  wchar_t buffer[MAX_PATH] = {};
  const DWORD n = GetShortPathNameW(path.c_str(), buffer, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return {};
  const std::wstring shortPath(buffer, n);
  const std::wstring name = shortPath.substr(shortPath.find_last_of(L'\\') + 1);
  const std::wstring longName = path.substr(path.find_last_of(L'\\') + 1);
  return CompareStringOrdinal(name.c_str(), -1, longName.c_str(), -1, TRUE) == CSTR_EQUAL ? std::wstring() : name;
}

}  // namespace preflighttest
