// The harness's small drive S: (a 4 MB tmpfs, mounted only when the tests run as root) for the
// disk-full cases. Outside CI a run without it skips those cases; in CI (CI=true) its absence is a
// failure, so a mount that went wrong cannot turn them into silent skips.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace testfiles {

inline bool HaveSmallDrive() { return GetDriveTypeW(L"S:\\") == DRIVE_FIXED; }

inline bool RunningInCi() {
  wchar_t value[16] = {};
  const DWORD n = GetEnvironmentVariableW(L"CI", value, 16);
  return n > 0 && n < 16 && lstrcmpiW(value, L"true") == 0;
}

// Fills the drive that path lies on by writing path until no more than `leave` bytes are free (to
// the last byte when 0); deleting path frees the room again.
inline void FillDrive(const std::wstring& path, ULONGLONG leave = 0) {
  const std::wstring root = path.substr(0, 3);
  ULARGE_INTEGER free{};
  ASSERT_TRUE(GetDiskFreeSpaceExW(root.c_str(), &free, nullptr, nullptr));
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  const std::string block(65536, 'f');
  ULONGLONG room = free.QuadPart > leave ? free.QuadPart - leave : 0;
  // Whole blocks while they fit, then single bytes to the end.
  for (DWORD chunk : {static_cast<DWORD>(block.size()), DWORD{1}}) {
    DWORD n = 0;
    while (room > 0) {
      const DWORD size = room < chunk ? static_cast<DWORD>(room) : chunk;
      const bool ok = WriteFile(h, block.data(), size, &n, nullptr) && n == size;
      room -= n < room ? n : room;
      if (!ok) break;
    }
  }
  CloseHandle(h);
  ASSERT_TRUE(GetDiskFreeSpaceExW(root.c_str(), &free, nullptr, nullptr));
  ASSERT_LT(free.QuadPart, leave + 4096) << "the drive did not fill";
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
