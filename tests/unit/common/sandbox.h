// A per-test folder on C:, made empty at the start and removed with everything in it at the end.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include "tests/support/test_files.h"

namespace commontest {

using testfiles::RemoveTree;

class Sandbox {
 public:
  Sandbox() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    root_ = L"C:\\varnel_common_test";
    CreateDirectoryW(root_.c_str(), nullptr);
    dir_ = root_ + L"\\" + std::wstring(name.begin(), name.end()) + L"_" + std::to_wstring(GetCurrentProcessId());
    RemoveTree(dir_);
    if (!CreateDirectoryW(dir_.c_str(), nullptr)) ADD_FAILURE() << "cannot create the sandbox folder";
  }
  ~Sandbox() {
    RemoveTree(dir_);
    RemoveDirectoryW(root_.c_str());  // only when no other test still uses it
  }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  // Full path of a name inside the sandbox.
  std::wstring Path(std::wstring_view name) const { return dir_ + L"\\" + std::wstring(name); }

  // Writes bytes as they are.
  std::wstring WriteFile(std::wstring_view name, std::string_view bytes) const {
    const std::wstring path = Path(name);
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE) << "cannot create a sandbox file";
    if (h == INVALID_HANDLE_VALUE) return path;
    DWORD done = 0;
    EXPECT_TRUE(::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr));
    CloseHandle(h);
    return path;
  }

  std::string ReadFile(std::wstring_view name) const {
    HANDLE h = CreateFileW(Path(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    std::string out;
    char buf[4096];
    DWORD got = 0;
    while (::ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
    CloseHandle(h);
    return out;
  }

 private:
  std::wstring root_;
  std::wstring dir_;
};

}  // namespace commontest
