// The medium manifest on the host: SHA-256 against the standard's examples, the text format read
// and written, and lstcheck --write-manifest on a real folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/medium_manifest.h"
#include "common/sha256.h"
#include "tools/lstcheck/lstcheck.h"

namespace {

namespace fs = std::filesystem;

std::string Hex(std::string_view bytes, std::size_t piece = 0) {
  sha256::Hasher h;
  if (piece == 0) piece = bytes.size() + 1;
  for (std::size_t at = 0; at < bytes.size(); at += piece) h.Add(bytes.data() + at, std::min(piece, bytes.size() - at));
  return sha256::ToHex(h.Finish());
}

// The examples of FIPS 180-4, whole and added in pieces that cross the 64-byte blocks.
TEST(Sha256, StandardExamples) {
  const std::string million(1000000, 'a');
  struct Case {
    std::string_view input;
    const char* hex;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {million, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    for (std::size_t piece : {0u, 1u, 7u, 63u, 64u, 65u}) EXPECT_EQ(Hex(c.input, piece), c.hex) << c.input.size() << "/" << piece;
  }
}

const std::string kHash(64, 'a');

// A manifest is its header and lines "<hash> <size> <path>", each ending with CR LF; anything else
// is no manifest at all.
TEST(MediumManifest, ParsesOnlyWhatItWrites) {
  const std::string header = "; Varnel medium manifest 1\r\n";
  const auto ok = manifest::Parse(header + kHash + " 12 SETUP\\STAGEHAND.EXE\r\n" + kHash + " 0 \xE8\xA8\xAD\xE5\xAE\x9A.txt\r\n");
  ASSERT_TRUE(ok);
  ASSERT_EQ(ok->size(), 2u);
  EXPECT_EQ((*ok)[0].path, "SETUP\\STAGEHAND.EXE");
  EXPECT_EQ((*ok)[0].size, 12u);
  EXPECT_EQ((*ok)[1].path, "\xE8\xA8\xAD\xE5\xAE\x9A.txt");
  EXPECT_TRUE(manifest::Parse(header).value().empty());
  EXPECT_EQ(manifest::Parse(manifest::Format(*ok)).value().size(), 2u);

  const std::string refused[] = {
      "",
      "; Varnel medium manifest 2\r\n",
      "; Varnel medium manifest 1\n",
      header + kHash + " 1 a.txt",                 // no CR LF at the end
      header + kHash + " 1 a.txt\n",
      header + std::string(64, 'A') + " 1 a.txt\r\n",  // upper-case hex
      header + std::string(63, 'a') + " 1 a.txt\r\n",
      header + kHash + "  1 a.txt\r\n",
      header + kHash + " 01 a.txt\r\n",
      header + kHash + " 99999999999999999999 a.txt\r\n",
      header + kHash + " 1 \r\n",
      header + kHash + " 1 ..\\a.txt\r\n",
      header + kHash + " 1 a\\.\\b\r\n",
      header + kHash + " 1 a\\\\b\r\n",
      header + kHash + " 1 \\a\r\n",
      header + kHash + " 1 a\\\r\n",
      header + kHash + " 1 C:\\a\r\n",
      header + kHash + " 1 a/b\r\n",
      header + kHash + " 1 a\tb\r\n",
      header + kHash + " 1 a:stream\r\n",
      header + kHash + " 1 \xC0\xAF\r\n",          // overlong "/"
      header + kHash + " 1 \xED\xA0\x80\r\n",      // a surrogate
      header + kHash + " 1 \xE8\xA8\r\n",          // cut short
      header + kHash + " 1 a.txt\r\n" + kHash + " 2 a.txt\r\n",  // one file, two sizes
      header + kHash + " 1 SETUP\\a.txt\r\n" + kHash + " 1 setup\\A.TXT\r\n",  // the same file on Windows
      header + kHash + " 1 a.txt\r\n" + kHash + " 1 b.txt\r\n" + kHash + " 1 A.TXT\r\n",  // apart, in two cases
  };
  for (const auto& text : refused) EXPECT_FALSE(manifest::Parse(text)) << text;
}

class WriteManifest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("manifest-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                        "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "SETUP" / "DATA");
  }
  void TearDown() override { fs::remove_all(dir_); }
  void Put(const fs::path& relative, const std::string& bytes) {
    std::ofstream(dir_ / relative, std::ios::binary) << bytes;
  }
  int Run(std::string& out, std::string& err) {
    return lstcheck::RunCommandLine({"--write-manifest", dir_.native()}, out, err);
  }
  fs::path dir_;
};

// Every file below the folder, with its size and hash, sorted by path; not the manifest itself.
TEST_F(WriteManifest, ListsEveryFileOfTheMedium) {
  Put("Doorman.lst", "[INIT]\r\n");
  Put("SETUP/STAGEHAND.EXE", "engine");
  Put("SETUP/DATA/empty.dat", "");
  Put("Medium.manifest", "old");
  std::string out, err;
  ASSERT_EQ(Run(out, err), 0) << err;
  std::ifstream in(dir_ / "Medium.manifest", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "; Varnel medium manifest 1\r\n" + Hex("[INIT]\r\n") + " 8 Doorman.lst\r\n" + Hex("") +
                      " 0 SETUP\\DATA\\empty.dat\r\n" + Hex("engine") + " 6 SETUP\\STAGEHAND.EXE\r\n");
  EXPECT_NE(out.find("3"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "Medium.manifest.tmp"));
}

// A link, a name the manifest cannot hold, or no folder at all: no manifest, exit code 3.
TEST_F(WriteManifest, RefusesWhatItCannotList) {
  std::string out, err;
  fs::create_symlink("/etc", dir_ / "SETUP" / "link");
  EXPECT_EQ(Run(out, err), 3);
  EXPECT_FALSE(fs::exists(dir_ / "Medium.manifest"));
  fs::remove(dir_ / "SETUP" / "link");
  Put("odd\\name", "x");
  EXPECT_EQ(Run(out, err), 3);
  EXPECT_FALSE(fs::exists(dir_ / "Medium.manifest"));
  fs::remove(dir_ / "odd\\name");
  EXPECT_EQ(lstcheck::RunCommandLine({"--write-manifest", (dir_ / "missing").native()}, out, err), 3);
  EXPECT_EQ(Run(out, err), 0);
}

}  // namespace
