// The harness's small drive S: (a 4 MB tmpfs, mounted only when the tests run as root) for the
// disk-full cases. Outside CI a run without it skips those cases; in CI (CI=true) its absence is a
// failure, so a mount that went wrong cannot turn them into silent skips.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

namespace testfiles {

inline bool HaveSmallDrive() { return GetDriveTypeW(L"S:\\") == DRIVE_FIXED; }

inline bool RunningInCi() {
  wchar_t value[16] = {};
  const DWORD n = GetEnvironmentVariableW(L"CI", value, 16);
  return n > 0 && n < 16 && lstrcmpiW(value, L"true") == 0;
}

}  // namespace testfiles

// Use at the top of a test that needs S:.
#define VARNEL_REQUIRE_SMALL_DRIVE()                                                          \
  do {                                                                                        \
    if (!testfiles::HaveSmallDrive()) {                                                       \
      if (testfiles::RunningInCi()) FAIL() << "the 4 MB drive S: is missing in CI";           \
      GTEST_SKIP() << "needs the 4 MB drive S: (the harness maps it only for a root run)";    \
    }                                                                                         \
  } while (0)
