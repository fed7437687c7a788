// Whole-file reads and writes, presence and programs run to their end: the one copy that every
// Windows test uses, so a fix here reaches all of them.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace testfiles {

// The whole file; nothing when it is missing or cannot be read to its end, so a missing file never
// passes for an empty one. Shared for writing too: the file may be a log that is still open.
inline std::optional<std::string> FileContents(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string out;
  char buf[65536];
  DWORD n = 0;
  bool ok = true;
  while ((ok = ReadFile(h, buf, sizeof buf, &n, nullptr) != 0) && n > 0) out.append(buf, n);
  CloseHandle(h);
  if (!ok) return std::nullopt;
  return out;
}

// The whole file, for comparisons: "<missing>" when it cannot be read.
inline std::string ReadBytes(const std::wstring& path) {
  std::optional<std::string> bytes = FileContents(path);
  return bytes ? *bytes : std::string("<missing>");
}

// Creates or replaces the file with the bytes, creating the folders above it; a file that cannot be
// written fails the test.
inline void WriteBytes(const std::wstring& path, std::string_view bytes) {
  const std::size_t start = path.rfind(L"\\\\?\\", 0) == 0 ? 7 : 3;  // after the drive root
  for (std::size_t i = start; i < path.size(); ++i)
    if (path[i] == L'\\') CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << "cannot create " << ::testing::PrintToString(path);
  DWORD n = 0;
  const bool ok = bytes.empty() || (WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) &&
                                    n == bytes.size());
  CloseHandle(h);
  EXPECT_TRUE(ok) << "cannot write " << ::testing::PrintToString(path);
}

inline bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// CreateProcessW for a test. Under a busy Wine a new process now and then dies while Wine sets it
// up, before any of its code runs, and CreateProcess reports ERROR_INTERNAL_ERROR; that start is
// tried again (three tries). Each failure is printed to the test's output with its error.
inline bool StartProgram(const wchar_t* program, const std::wstring& commandLine, const wchar_t* folder,
                         PROCESS_INFORMATION& info) {
  constexpr int kTries = 3;
  for (int attempt = 1;; ++attempt) {
    std::wstring line = commandLine;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (CreateProcessW(program, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder, &startup, &info)) return true;
    const DWORD error = GetLastError();
    std::fwprintf(stderr, L"CreateProcess failed (error %lu, try %d): %ls\n", error, attempt, commandLine.c_str());
    if (error != ERROR_INTERNAL_ERROR || attempt == kTries) {
      SetLastError(error);
      return false;
    }
    Sleep(200);
  }
}

// Runs a program with the arguments and returns its exit code; -1 when it cannot start or is still
// running after boundMs (it is then ended, so no test leaves it behind).
inline int RunProgram(const std::wstring& program, const std::wstring& arguments, DWORD boundMs = 120000) {
  PROCESS_INFORMATION process{};
  if (!StartProgram(program.c_str(), L"\"" + program + L"\" " + arguments, nullptr, process)) return -1;
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(process.hProcess, boundMs) == WAIT_OBJECT_0) {
    GetExitCodeProcess(process.hProcess, &code);
  } else {
    TerminateProcess(process.hProcess, 99);
    WaitForSingleObject(process.hProcess, 10000);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

}  // namespace testfiles
