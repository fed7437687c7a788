// The checked copy of the convert step with its checks on other threads: the same copy and the
// same error, whatever the number of threads.
#include <gtest/gtest.h>

#include "archive_files.h"
#include "lzh_archive.h"
#include "memory_archive.h"

namespace {

using namespace lzhtest;

// The archive written with threads is read back entry by entry with a checked copy (every entry
// decoded, its CRC compared), and by lhasa when it is installed.
TEST(ParallelAdd, ArchiveDecodesAndLhasaRestoresIt) {
  lzhtest::Sandbox box;
  const auto files = MixedFiles();
  MemoryOutput many;
  ASSERT_EQ(Add(files, 3, many), lzh::ArchiveError::kNone);
  MemorySource in(many.bytes);
  struct Discard final : lzh::ByteSink {
    bool Write(const std::uint8_t*, std::size_t) override { return true; }
  } discard;
  EXPECT_EQ(lzh::CopyCheckedArchive(in, discard, true), lzh::ArchiveError::kNone);

  if (lzhtest::RunCommand("command -v lhasa >/dev/null") != 0) GTEST_SKIP() << "lhasa is not installed";
  lzhtest::WriteFile(box.path() / "a.lzh", many.bytes);
  std::string output;
  ASSERT_EQ(lzhtest::RunCommand("cd '" + box.path().string() + "' && mkdir x && cd x && lhasa xq ../a.lzh", &output), 0)
      << output;
  for (const auto& f : files) {
    if (f.name.back() == '/') continue;
    EXPECT_TRUE(lzhtest::ReadFile(box.path() / "x" / "data" / f.name) == f.bytes) << f.name;
  }
}

// The checked copy of the convert step, with the entries checked on other threads: the same copy
// of a sound archive, entries above the in-memory limit checked inline.
TEST(ParallelCheck, CopiesASoundArchiveAsTheSequentialCheckDoes) {
  MemoryOutput archive;
  ASSERT_EQ(Add(MixedFiles(), 1, archive), lzh::ArchiveError::kNone);
  Bytes one, many;
  ASSERT_EQ(CheckedCopy(archive.bytes, 1, &one), lzh::ArchiveError::kNone);
  ASSERT_EQ(CheckedCopy(archive.bytes, 3, &many), lzh::ArchiveError::kNone);
  EXPECT_TRUE(one == archive.bytes);
  EXPECT_TRUE(many == archive.bytes);
}

// Damage anywhere is found with threads as without, and the error is the one of the earliest
// damaged entry, whether the check that finds it runs behind the copy or the copy itself stops.
TEST(ParallelCheck, ReportsTheEarliestDamageAsTheSequentialCheckDoes) {
  MemoryOutput archive;
  ASSERT_EQ(Add(MixedFiles(false), 1, archive), lzh::ArchiveError::kNone);
  const std::vector<EntryPlace> entries = EntryPlaces(archive.bytes);
  ASSERT_GE(entries.size(), 18u);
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
      {"two entries' data", {{7, kData}, {8, kData}}},
  };
  for (const auto& c : cases) {
    Bytes damaged = archive.bytes;
    for (auto [index, kind] : c.damage) {
      const EntryPlace& e = entries[index];
      const std::size_t at = kind == kHeader ? e.offset + 7 : e.offset + e.headerSize + static_cast<std::size_t>(e.packedSize / 2);
      damaged[at] ^= 0x5A;
    }
    const lzh::ArchiveError sequential = CheckedCopy(damaged, 1);
    EXPECT_NE(sequential, lzh::ArchiveError::kNone) << c.name;
    if (c.damage.front().second == kHeader) EXPECT_EQ(sequential, lzh::ArchiveError::kHeaderCrc) << c.name;
    for (unsigned workers : {2u, 4u}) EXPECT_EQ(CheckedCopy(damaged, workers), sequential) << c.name << ", " << workers;
  }
}

}  // namespace

namespace {

// A damaged entry and a read fault: wherever the fault lies (before, inside or after the damaged
// entry, in a header or in data), one thread and several end with the same error.
TEST(ParallelCheck, AReadFaultGivesTheSameErrorWhateverTheNumberOfThreads) {
  MemoryOutput archive;
  ASSERT_EQ(Add(MixedFiles(false), 1, archive), lzh::ArchiveError::kNone);
  const std::vector<EntryPlace> entries = EntryPlaces(archive.bytes);
  ASSERT_GE(entries.size(), 18u);
  const EntryPlace& damaged = entries[7];
  Bytes bytes = archive.bytes;
  bytes[damaged.offset + damaged.headerSize + 40] ^= 0x5A;
  std::vector<std::uint64_t> faults;
  for (std::size_t i : {std::size_t{0}, std::size_t{6}, std::size_t{7}, std::size_t{8}, entries.size() - 1}) {
    const EntryPlace& e = entries[i];
    faults.push_back(e.offset + 3);                                                // in the header
    faults.push_back(e.offset + e.headerSize + static_cast<std::size_t>(e.packedSize / 2));  // in the data
    faults.push_back(e.offset + e.headerSize + static_cast<std::size_t>(e.packedSize));      // right after it
  }
  for (std::uint64_t at : faults) {
    const lzh::ArchiveError sequential = CheckedCopy(bytes, 1, nullptr, at);
    EXPECT_NE(sequential, lzh::ArchiveError::kNone) << at;
    for (unsigned workers : {2u, 4u}) EXPECT_EQ(CheckedCopy(bytes, workers, nullptr, at), sequential) << at << ", " << workers;
  }
  // A fault inside the damaged entry is met before its check: the read error, with any threads.
  const std::uint64_t inside = damaged.offset + damaged.headerSize + static_cast<std::size_t>(damaged.packedSize) - 1;
  for (unsigned workers : {1u, 3u}) EXPECT_EQ(CheckedCopy(bytes, workers, nullptr, inside), lzh::ArchiveError::kArchiveRead);
}

}  // namespace
