// Archives written by the core, checked by an independent reader (Debian's lhasa): listed names,
// CRC test and byte-identical extraction. lhasa exits 0 when it finds no archive at all, so every
// check looks at the names it lists.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "archive_files.h"
#include "piece_size.h"

namespace {

using lzhtest::fs::path;
using Bytes = std::vector<std::uint8_t>;
using Files = std::map<std::string, Bytes>;  // '/'-separated path -> content

Bytes Random(std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes v(size);
  for (auto& b : v) b = static_cast<std::uint8_t>(rng());
  return v;
}

Bytes Text(std::size_t lines) {
  Bytes v;
  for (std::size_t i = 0; i < lines; ++i) {
    std::string line = "#define VALUE_" + std::to_string(i) + " (" + std::to_string(i * 31 % 1000) + ")\n";
    v.insert(v.end(), line.begin(), line.end());
  }
  return v;
}

std::string Quote(const path& p) { return "'" + p.string() + "'"; }

// lhasa shows every byte outside printable ASCII as '?'.
std::string AsListed(std::string name) {
  for (char& c : name)
    if (static_cast<unsigned char>(c) >= 0x80) c = '?';
  return name;
}

// Lists, tests and extracts `archive` with lhasa and compares with `files`.
void ExpectLhasaReads(const path& archive, const Files& files, const path& scratch) {
  std::string listing;
  ASSERT_EQ(lzhtest::RunCommand("lhasa l " + Quote(archive), &listing), 0) << listing;
  for (const auto& [name, bytes] : files)
    EXPECT_NE(listing.find(AsListed(name)), std::string::npos) << "not listed: " << name << "\n" << listing;
  EXPECT_NE(listing.find(" " + std::to_string(files.size()) + " file"), std::string::npos) << listing;

  std::string test;
  EXPECT_EQ(lzhtest::RunCommand("lhasa t " + Quote(archive), &test), 0) << test;
  for (const auto& [name, bytes] : files) EXPECT_NE(test.find(AsListed(name)), std::string::npos) << test;
  EXPECT_EQ(test.find("rror"), std::string::npos) << test;
  EXPECT_EQ(test.find("ailure"), std::string::npos) << test;

  const path out = scratch / "extracted";
  lzhtest::fs::remove_all(out);
  lzhtest::fs::create_directories(out);
  std::string extract;
  EXPECT_EQ(lzhtest::RunCommand("cd " + Quote(out) + " && lhasa xf " + Quote(archive), &extract), 0) << extract;
  for (const auto& [name, bytes] : files) {
    ASSERT_TRUE(lzhtest::fs::exists(out / name)) << name << "\n" << extract;
    EXPECT_TRUE(lzhtest::ReadFile(out / name) == bytes) << name;
  }
}

void Build(const path& archive, const path& base, const Files& files) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files) {
    lzhtest::WriteFile(base / name, bytes);
    names.push_back(name);
  }
  ASSERT_EQ(lzhtest::AddToArchive(archive, base, names), lzh::ArchiveError::kNone);
}

struct InteropCase {
  const char* name;
  Files files;
};

TEST(LhasaInterop, ReadsEveryKindOfEntry) {
  Bytes farRepeat = Random(8000, 11);
  Bytes far = farRepeat;
  far.insert(far.end(), 5000, 'x');
  far.insert(far.end(), farRepeat.begin(), farRepeat.end());
  const std::vector<InteropCase> cases = {
      {"empty file", {{"empty.txt", {}}}},
      {"one byte", {{"one.bin", {'Q'}}}},
      {"incompressible", {{"noise.bin", Random(300000, 12)}}},
      {"repetitive", {{"zeros.bin", Bytes(2000000, 0)}}},
      {"beyond the window", {{"far.bin", far}}},
      {"several Huffman blocks", {{"big.h", Text(60000)}}},
      // Shift-JIS names, the second with 0x5C trail bytes in both folder and file name.
      {"Japanese names", {{"\x83\x66\x81\x5B\x83\x5E.txt", Text(10)}, {"\x95\x5C/\x83\x5C\x83\x74\x83\x67.txt", Text(20)}}},
      {"nested folders", {{"top.txt", {'t'}}, {"a/b/c/deep.txt", Text(5)}, {"a/side.txt", Text(3)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lzhtest::Sandbox box;
    const path archive = box.path() / "case.lzh";
    Build(archive, box.path() / "src", c.files);
    ExpectLhasaReads(archive, c.files, box.path());
  }
}

TEST(LhasaInterop, ReadsAnArchiveExtendedByASecondAdd) {
  lzhtest::Sandbox box;
  const path archive = box.path() / "two.lzh";
  Files first = {{"one/first.txt", Text(100)}, {"replaced.txt", Text(50)}};
  Build(archive, box.path() / "src", first);
  Files second = {{"two/second.txt", Text(200)}, {"replaced.txt", Random(100, 1)}};
  Build(archive, box.path() / "src", second);
  Files all = {{"one/first.txt", first["one/first.txt"]}, {"two/second.txt", second["two/second.txt"]},
               {"replaced.txt", second["replaced.txt"]}};
  ExpectLhasaReads(archive, all, box.path());
}

// Large entries are encoded in pieces whose bit streams are joined: lhasa reads them as one
// stream, with the real piece size and with pieces so small that joins fall on every bit.
TEST(LhasaInterop, ReadsEntriesEncodedInPieces) {
  Bytes mixed = Text(160000);  // about 5 MiB: three pieces
  const Bytes noise = Random(600000, 13);
  mixed.insert(mixed.begin() + 1000000, noise.begin(), noise.end());
  {
    SCOPED_TRACE("real piece size");
    lzhtest::Sandbox box;
    const Files files = {{"big.dat", mixed}};
    Build(box.path() / "big.lzh", box.path() / "src", files);
    ExpectLhasaReads(box.path() / "big.lzh", files, box.path());
  }
  for (std::size_t piece : {std::size_t{997}, std::size_t{16} << 10}) {
    SCOPED_TRACE(piece);
    lzhtest::PieceSizeScope pieces(piece);
    lzhtest::Sandbox box;
    const Files files = {{"text.h", Text(5000)}, {"noise.bin", Random(70000, 14)}, {"zeros.bin", Bytes(3 * piece, 0)}};
    Build(box.path() / "small.lzh", box.path() / "src", files);
    ExpectLhasaReads(box.path() / "small.lzh", files, box.path());
  }
}

}  // namespace
