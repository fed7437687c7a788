#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <string>

#include "common/held_folder.h"
#include "sandbox.h"
#include "tests/unit/sweeper2/host_links.h"

namespace {

using heldfolder::FileMode;

std::string Sddl(const std::wstring& path) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, nullptr, nullptr, &sd) != ERROR_SUCCESS) {
    return "?";
  }
  LPWSTR text = nullptr;
  std::string out = "?";
  if (ConvertSecurityDescriptorToStringSecurityDescriptorW(sd, SDDL_REVISION_1,
                                                           OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                                           &text, nullptr)) {
    out.assign(text, text + lstrlenW(text));
    LocalFree(text);
  }
  LocalFree(sd);
  return out;
}

bool DaclIsProtected(const std::wstring& path) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  PACL dacl = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                            &sd) != ERROR_SUCCESS) {
    return false;
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  const bool ok = GetSecurityDescriptorControl(sd, &control, &revision) && (control & SE_DACL_PROTECTED) && dacl &&
                  dacl->AceCount == 3;
  LocalFree(sd);
  return ok;
}

// Missing levels are made; without create a missing level fails and names the level.
TEST(HeldFolder, CreatesMissingLevels) {
  commontest::Sandbox box;
  const std::wstring deep = box.Path(L"made\\logs");
  heldfolder::Failure failure;
  EXPECT_FALSE(heldfolder::OpenFolder(deep, {}, &failure));
  EXPECT_EQ(failure.path, box.Path(L"made"));
  EXPECT_EQ(failure.error, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  auto folder = heldfolder::OpenFolder(deep + L"\\", {.create = true, .trustedOwners = true}, &failure);
  ASSERT_TRUE(folder) << std::string(failure.path.begin(), failure.path.end()) << " " << failure.error;
  EXPECT_TRUE(folder->IsFolder());
  EXPECT_TRUE(heldfolder::OpenFolder(deep, {.create = true}));
  // A file where a level should be.
  box.WriteFile(L"plain", "x");
  EXPECT_FALSE(heldfolder::OpenFolder(box.Path(L"plain\\below"), {.create = true}, &failure));
  EXPECT_EQ(failure.path, box.Path(L"plain"));
}

// The new levels carry the protected descriptor, not the drive root's inherited one. Wine keeps no
// descriptor that a program sets (it shows one made from the host's file modes): skipped there.
TEST(HeldFolder, NewLevelsAreProtected) {
  commontest::Sandbox box;
  {
    heldfolder::ProtectedSecurity security;
    ASSERT_TRUE(CreateDirectoryW(box.Path(L"probe").c_str(), security.get()));
  }
  if (!DaclIsProtected(box.Path(L"probe"))) GTEST_SKIP() << "this system keeps no descriptor: " << Sddl(box.Path(L"probe"));
  ASSERT_TRUE(heldfolder::OpenFolder(box.Path(L"made\\logs"), {.create = true}));
  EXPECT_TRUE(DaclIsProtected(box.Path(L"made"))) << Sddl(box.Path(L"made"));
  EXPECT_TRUE(DaclIsProtected(box.Path(L"made\\logs"))) << Sddl(box.Path(L"made\\logs"));
}

// A file is appended to, replaced or read only when it is a plain file with one name.
TEST(HeldFolder, FilesOpenedRelativeAndChecked) {
  commontest::Sandbox box;
  auto folder = heldfolder::OpenFolder(box.Path(L""), {});
  ASSERT_TRUE(folder);
  for (int round = 0; round < 2; ++round) {
    auto h = heldfolder::OpenFileIn(*folder, L"run.log", FileMode::Append);
    ASSERT_TRUE(h);
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(h.get(), "ab", 2, &done, nullptr));
  }
  EXPECT_EQ(box.ReadFile(L"run.log"), "abab");
  {
    auto h = heldfolder::OpenFileIn(*folder, L"run.log", FileMode::Replace);
    ASSERT_TRUE(h);
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(h.get(), "x", 1, &done, nullptr));
  }
  EXPECT_EQ(box.ReadFile(L"run.log"), "x");
  EXPECT_TRUE(heldfolder::OpenFileIn(*folder, L"run.log", FileMode::Read));
  DWORD error = 0;
  EXPECT_FALSE(heldfolder::OpenFileIn(*folder, L"missing.txt", FileMode::Read, &error));
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  // A second name planted for someone else's file: neither written nor emptied.
  box.WriteFile(L"theirs.txt", "keep");
  ASSERT_TRUE(CreateHardLinkW(box.Path(L"second.txt").c_str(), box.Path(L"theirs.txt").c_str(), nullptr));
  for (FileMode mode : {FileMode::Append, FileMode::Replace, FileMode::Read, FileMode::Update}) {
    EXPECT_FALSE(heldfolder::OpenFileIn(*folder, L"second.txt", mode)) << static_cast<int>(mode);
  }
  EXPECT_EQ(box.ReadFile(L"theirs.txt"), "keep");
  // A folder where the file should be; a name that is a path.
  ASSERT_TRUE(CreateDirectoryW(box.Path(L"dir.log").c_str(), nullptr));
  EXPECT_FALSE(heldfolder::OpenFileIn(*folder, L"dir.log", FileMode::Append));
  EXPECT_FALSE(heldfolder::OpenFileIn(*folder, L"..\\up.log", FileMode::Append));
}

// A link at any level, the last or one above it, is refused by the name its handle reports (also
// under Wine, which follows the link even when asked not to): the failure names the level, and
// nothing is made where the link leads. The links are host links (make_links.sh) under Wine.
TEST(HeldFolder, LinkAtALevelIsRefused) {
  const std::wstring root = L"D:\\heldlink" + std::to_wstring(GetCurrentProcessId());
  // The script runs by itself: cleared only when there is something to clear, and waited for.
  if (GetFileAttributesW(root.c_str()) != INVALID_FILE_ATTRIBUTES) hostlinks::ClearFolder(root);
  ASSERT_TRUE(CreateDirectoryW(root.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW((root + L"\\target").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW((root + L"\\real").c_str(), nullptr));
  ASSERT_TRUE(hostlinks::MakeLink(root, L"link", root + L"\\target"));
  ASSERT_TRUE(hostlinks::MakeLink(root + L"\\real", L"inner", root + L"\\target"));
  const struct {
    std::wstring path, failsAt;
  } cases[] = {{root + L"\\link", root + L"\\link"},
               {root + L"\\link\\below", root + L"\\link"},
               {root + L"\\real\\inner\\below\\deeper", root + L"\\real\\inner"}};
  for (const auto& c : cases) {
    for (const bool create : {false, true}) {
      heldfolder::Failure failure;
      EXPECT_FALSE(heldfolder::OpenFolder(c.path, {.create = create}, &failure)) << create;
      EXPECT_EQ(failure.path, c.failsAt);
      EXPECT_EQ(failure.error, 4395u);  // ERROR_REPARSE_POINT_ENCOUNTERED
    }
  }
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((root + L"\\target\\*").c_str(), &data);
  int entries = 0;
  if (find != INVALID_HANDLE_VALUE) {
    do entries += (wcscmp(data.cFileName, L".") != 0 && wcscmp(data.cFileName, L"..") != 0);
    while (FindNextFileW(find, &data));
    FindClose(find);
  }
  EXPECT_EQ(entries, 0);
  EXPECT_TRUE(heldfolder::OpenFolder(root + L"\\real", {}));
  hostlinks::ClearFolder(root);
}

}  // namespace
