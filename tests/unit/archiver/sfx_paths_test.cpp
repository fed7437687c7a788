// The self-extractor's bounded path text: near the long-path limit a name that does not fit is
// refused, never cut and never written past the buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archiver/sfx/sfx_paths.h"

namespace {

constexpr int kCapacity = 32768;  // the self-extractor's path buffers
const wchar_t kTempName[] = L"LHSFX03F1.TMP";

// A file path of `length` characters whose name is "a.txt".
std::wstring PathOfLength(std::size_t length) {
  const std::wstring start = L"\\\\?\\C:\\", end = L"\\a.txt";
  return start + std::wstring(length - start.size() - end.size(), L'd') + end;
}

TEST(SfxPaths, TemporaryNameBesideAFileFitsOrIsRefused) {
  const std::size_t folderFits = kCapacity - 1 - (sizeof kTempName / sizeof(wchar_t) - 1);  // folder part incl. '\'
  struct Case {
    const char* name;
    std::wstring path;
    bool fits;
  };
  const Case cases[] = {
      {"short", L"\\\\?\\C:\\x\\a.txt", true},
      {"exactly at the limit", PathOfLength(folderFits + 5), true},
      {"one character over", PathOfLength(folderFits + 6), false},
      {"final name fits, temporary name does not", PathOfLength(kCapacity - 1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<wchar_t> out(kCapacity + 64, L'#');
    EXPECT_EQ(sfx::PathBeside(c.path.c_str(), kTempName, out.data(), kCapacity), c.fits);
    for (std::size_t i = kCapacity; i < out.size(); ++i) ASSERT_EQ(out[i], L'#') << "written past the buffer at " << i;
    const std::wstring result(out.data());
    if (c.fits) {
      EXPECT_EQ(result, c.path.substr(0, c.path.size() - 5) + kTempName);
    } else {
      EXPECT_TRUE(result.empty());
    }
  }
}

// The restore folder in long form: a drive root keeps one separator, so a name joined to it is
// "\\?\C:\name" (never "\\?\C:\\name", which Windows takes literally and refuses); a share gets
// "\\?\UNC\"; the root (drive or server and share) is what no folder creation touches.
TEST(SfxPaths, LongFolderOfDriveRootsAndShares) {
  const struct {
    const wchar_t *folder, *longForm, *joined;
    int root;
  } cases[] = {
      {L"C:\\", L"\\\\?\\C:\\", L"\\\\?\\C:\\a.txt", 6},
      {L"C:", L"\\\\?\\C:\\", L"\\\\?\\C:\\a.txt", 6},
      {L"D:\\restore\\", L"\\\\?\\D:\\restore", L"\\\\?\\D:\\restore\\a.txt", 6},
      {L"\\\\?\\D:\\restore", L"\\\\?\\D:\\restore", L"\\\\?\\D:\\restore\\a.txt", 6},
      {L"\\\\srv\\share", L"\\\\?\\UNC\\srv\\share", L"\\\\?\\UNC\\srv\\share\\a.txt", 17},
      {L"\\\\srv\\share\\", L"\\\\?\\UNC\\srv\\share", L"\\\\?\\UNC\\srv\\share\\a.txt", 17},
      {L"\\\\srv\\share\\new\\deep", L"\\\\?\\UNC\\srv\\share\\new\\deep", L"\\\\?\\UNC\\srv\\share\\new\\deep\\a.txt", 17},
      {L"\\\\?\\UNC\\srv\\share\\x", L"\\\\?\\UNC\\srv\\share\\x", L"\\\\?\\UNC\\srv\\share\\x\\a.txt", 17},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.folder, c.folder + lstrlenW(c.folder)));
    std::vector<wchar_t> out(kCapacity);
    EXPECT_EQ(sfx::LongFolder(c.folder, out.data(), kCapacity), c.root);
    EXPECT_EQ(std::wstring(out.data()), c.longForm);
    ASSERT_TRUE(sfx::AppendComponent(out.data(), kCapacity, L"a.txt"));
    EXPECT_EQ(std::wstring(out.data()), c.joined);
  }
  // No drive or share root: refused, nothing left in the buffer.
  for (const wchar_t* folder : {L"", L"relative\\dir", L"C:dir", L"\\\\srv", L"\\\\srv\\\\x", L"\\\\\\share"}) {
    wchar_t out[64] = L"#";
    EXPECT_EQ(sfx::LongFolder(folder, out, 64), 0) << std::string(folder, folder + lstrlenW(folder));
    EXPECT_EQ(out[0], L'\0');
  }
}

TEST(SfxPaths, AppendTellsACutText) {
  wchar_t out[8 + 4];
  for (auto& c : out) c = L'#';
  out[0] = L'\0';
  EXPECT_TRUE(sfx::Append(out, 8, L"abc"));
  EXPECT_FALSE(sfx::Append(out, 8, L"defghij"));
  EXPECT_EQ(std::wstring(out), L"abcdefg");
  for (int i = 8; i < 12; ++i) EXPECT_EQ(out[i], L'#');
}

}  // namespace
