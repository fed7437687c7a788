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

// Wine gives every long name a short one, so under Wine a missing short name is a fault; only a
// Windows volume with short names switched off may lack them.
inline bool ShortNamesMayBeOff() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") == nullptr;
}

}  // namespace preflighttest

// Use where a test needs the short names it asked for: skips only where the volume may lack them.
#define VARNEL_REQUIRE_SHORT_NAMES(present)                                                        \
  do {                                                                                             \
    if (!(present)) {                                                                              \
      ASSERT_TRUE(preflighttest::ShortNamesMayBeOff()) << "no 8.3 short name, though Wine makes them"; \
      GTEST_SKIP() << "the file system of D: gives no 8.3 short names";                           \
    }                                                                                              \
  } while (0)
