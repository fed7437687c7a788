// The convert after the adds of the same process: what an add decoded in memory stands in for
// decoding the entry again, and finds the same damage.
#include <gtest/gtest.h>

#include "lzh_archive.h"
#include "memory_archive.h"
#include "piece_size.h"

namespace {

using namespace lzhtest;
using lzh::ArchiveError;

constexpr std::uint64_t kNoFault = ~std::uint64_t{0};

lzh::CheckedEntries AddRecorded(const std::vector<MemoryFile>& files, MemoryOutput& archive) {
  MemoryOpener opener(files);
  lzh::CheckedEntries known;
  EXPECT_EQ(lzh::UpdateArchive(nullptr, archive, Items(files), opener, "BASE", &SamePath, 2, nullptr, &known.entries),
            ArchiveError::kNone);
  EXPECT_EQ(known.entries.size(), files.size());
  return known;
}

TEST(KnownCheck, TheAddsRecordsFindTheDamageDecodingFinds) {
  const auto files = MixedFiles(false);
  MemoryOutput archive;
  const lzh::CheckedEntries known = AddRecorded(files, archive);
  Bytes copy;
  ASSERT_EQ(CheckedCopy(archive.bytes, 2, &copy, kNoFault, &known), ArchiveError::kNone);
  EXPECT_TRUE(copy == archive.bytes);
  int packed = 0, stored = 0;
  for (const auto& entry : known.entries) {
    packed += entry.method == lzh::Method::kLh5;
    stored += entry.method == lzh::Method::kStored;
  }
  EXPECT_GT(packed, 0);
  EXPECT_GT(stored, 0);

  const std::vector<EntryPlace> entries = EntryPlaces(archive.bytes);
  ASSERT_EQ(entries.size(), files.size());
  enum Kind { kData, kHeader };
  struct Case {
    const char* name;
    std::vector<std::pair<std::size_t, Kind>> damage;  // entry index, what is damaged
  };
  const std::vector<Case> cases = {
      {"data of the first entry", {{0, kData}}},
      {"data of a stored entry", {{4, kData}}},
      {"data of the last entry", {{entries.size() - 1, kData}}},
      {"a header", {{9, kHeader}}},
      {"data before a later header", {{6, kData}, {12, kHeader}}},
      {"a header before later data", {{6, kHeader}, {12, kData}}},
  };
  // Records that fit no entry (shifted by one) are not trusted: every entry is decoded.
  lzh::CheckedEntries shifted = known;
  shifted.firstEntry = 1;
  EXPECT_EQ(CheckedCopy(archive.bytes, 2, nullptr, kNoFault, &shifted), ArchiveError::kNone);
  for (const auto& c : cases) {
    Bytes damaged = archive.bytes;
    for (auto [index, kind] : c.damage) {
      const EntryPlace& e = entries[index];
      ASSERT_GT(e.packedSize, 0u) << c.name;
      const std::size_t at = kind == kHeader ? e.offset + 7 : e.offset + e.headerSize + static_cast<std::size_t>(e.packedSize / 2);
      damaged[at] ^= 0x5A;
    }
    const ArchiveError expected = c.damage.front().second == kHeader ? ArchiveError::kHeaderCrc : ArchiveError::kDataCrc;
    for (unsigned workers : {1u, 3u}) {
      EXPECT_EQ(CheckedCopy(damaged, workers, nullptr, kNoFault, &known), expected) << c.name << ", " << workers;
      EXPECT_NE(CheckedCopy(damaged, workers, nullptr, kNoFault, &shifted), ArchiveError::kNone) << c.name << ", " << workers;
    }
  }
}

// A piece that did not shrink is not decoded by the add; when its entry is kept packed all the
// same, the add does not vouch for it and the convert decodes it.
TEST(KnownCheck, AnEntryWithAPieceThatDidNotShrinkIsDecodedByTheConvert) {
  PieceSizeScope pieces(16 << 10);
  Bytes mixed = Noise(16 << 10, 7);
  const Bytes text = Text(64 << 10, 8);
  mixed.insert(mixed.end(), text.begin(), text.end());
  const std::vector<MemoryFile> files = {{"mixed.bin", mixed}, {"text.txt", Text(40000, 9)}, {"noise.bin", Noise(30000, 10)}};
  MemoryOutput archive;
  const lzh::CheckedEntries known = AddRecorded(files, archive);
  ASSERT_EQ(known.entries.size(), 3u);
  EXPECT_EQ(known.entries[0].method, lzh::Method::kOther);
  EXPECT_EQ(known.entries[1].method, lzh::Method::kLh5);
  EXPECT_EQ(known.entries[2].method, lzh::Method::kStored);
  EXPECT_EQ(CheckedCopy(archive.bytes, 2, nullptr, kNoFault, &known), ArchiveError::kNone);
  const EntryPlace first = EntryPlaces(archive.bytes).front();
  Bytes damaged = archive.bytes;
  damaged[first.offset + first.headerSize + static_cast<std::size_t>(first.packedSize) - 100] ^= 0x21;
  EXPECT_NE(CheckedCopy(damaged, 2, nullptr, kNoFault, &known), ArchiveError::kNone);
}

}  // namespace
