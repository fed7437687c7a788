#pragma once
// A per-test folder with real files, removed with everything in it (attributes cleared) at the end.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/small_drive.h"
#include "tests/support/test_files.h"
#include "tests/support/test_io.h"

namespace cmdtest {

inline std::wstring Widen(const char* s) { return std::wstring(s, s + strlen(s)); }

using testfiles::RemoveTree;

class Sandbox {
 public:
  // A folder named after the running test on drive (for example L"D:\\").
  explicit Sandbox(const std::wstring& drive = L"D:\\") {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::wstring name = L"cmdsb_" + Widen(info->test_suite_name()) + L"_" + Widen(info->name());
    for (wchar_t& c : name)
      if (c == L'/' || c == L'\\') c = L'_';
    root_ = drive + name + L"_" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    RemoveTree(root_);
    CreateDirectoryW(root_.c_str(), nullptr);
  }
  ~Sandbox() { RemoveTree(root_); }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  // The folder, with a trailing backslash.
  const std::wstring& Root() const { return root_; }
  std::wstring operator[](const std::wstring& relative) const { return root_ + relative; }

  // Creates relative (and its parent folders) as a folder; returns its path with a backslash.
  std::wstring Folder(const std::wstring& relative) const {
    std::wstring path = root_;
    for (wchar_t c : relative + L"\\") {
      if (c == L'\\') CreateDirectoryW(path.c_str(), nullptr);
      path += c;
    }
    return path;
  }

  std::wstring Write(const std::wstring& relative, const std::string& bytes) const {
    const std::size_t cut = relative.find_last_of(L'\\');
    if (cut != std::wstring::npos) Folder(relative.substr(0, cut));
    const std::wstring path = root_ + relative;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE) << "cannot create the fixture file";
    DWORD n = 0;
    if (!bytes.empty()) WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
    CloseHandle(h);
    return path;
  }

 private:
  std::wstring root_;
};

using testfiles::Exists;
using testfiles::ReadBytes;

// The folder of the running test program, with a trailing backslash.
inline std::wstring ProgramFolder() {
  wchar_t buf[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
  std::wstring path(buf, n);
  return path.substr(0, path.find_last_of(L'\\') + 1);
}

// The names in folder (with a trailing backslash), sorted; "." and ".." left out.
inline std::vector<std::wstring> Names(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW((folder + L"*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(h, &found));
  FindClose(h);
  std::sort(names.begin(), names.end());
  return names;
}

using testfiles::FillDrive;

}  // namespace cmdtest
