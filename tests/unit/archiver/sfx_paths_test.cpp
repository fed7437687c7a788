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
