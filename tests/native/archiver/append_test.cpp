// The add command's in-place append: the same archive as a rewrite, found from the headers alone,
// and on any failure the archive exactly as it was.
#include <gtest/gtest.h>

#include <new>

#include "lzh_archive.h"
#include "memory_archive.h"
#include "piece_size.h"

namespace {

using namespace lzhtest;

// Reads and skips through bytes held elsewhere, counting what it really read.
class SkipSource final : public lzh::SkippableSource {
 public:
  explicit SkipSource(const Bytes& bytes) : inner_(bytes), bytes_(bytes) {}
  std::size_t Read(std::uint8_t* buffer, std::size_t size) override {
    const std::size_t n = inner_.Read(buffer, size);
    read += n;
    position_ += n;
    return n;
  }
  bool Failed() const override { return inner_.Failed(); }
  std::uint64_t Available() override { return bytes_.size() - position_; }
  bool Skip(std::uint64_t bytes) override {
    std::vector<std::uint8_t> scratch(static_cast<std::size_t>(bytes));
    if (inner_.Read(scratch.data(), scratch.size()) != scratch.size() && bytes > 0) return false;
    position_ += bytes;
    return true;
  }
  std::uint64_t read = 0;

 private:
  MemorySource inner_;
  const Bytes& bytes_;
  std::uint64_t position_ = 0;
};

std::vector<MemoryFile> MoreFiles() {
  std::vector<MemoryFile> files;
  files.push_back({"added1.txt", Text(120000, 50)});
  files.push_back({"added-noise.bin", Noise(90000, 51)});
  files.push_back({"added/", {}});
  for (unsigned i = 0; i < 6; ++i) files.push_back({"more" + std::to_string(i) + ".txt", Text(30000 + 5000 * i, 60 + i)});
  return files;
}

lzh::ArchiveError Append(const std::vector<MemoryFile>& files, unsigned workers, MemoryOutput& archive) {
  SkipSource in(archive.bytes);
  std::vector<lzh::PathComponents> paths;
  std::uint64_t end = 0;
  const lzh::ArchiveError listed = lzh::ListEntries(in, paths, end);
  if (listed != lzh::ArchiveError::kNone) return listed;
  MemoryOpener opener(files);
  return lzh::AppendToArchive(archive, end, Items(files), opener, "BASE", workers);
}

TEST(InPlaceAppend, WritesWhatARewriteWrites) {
  MemoryOutput first;
  ASSERT_EQ(Add(MixedFiles(false), 1, first), lzh::ArchiveError::kNone);
  MemoryOutput rewritten;
  ASSERT_EQ(Add(MoreFiles(), 1, rewritten, &first.bytes), lzh::ArchiveError::kNone);
  for (unsigned workers : {1u, 3u}) {
    MemoryOutput archive;
    archive.bytes = first.bytes;
    ASSERT_EQ(Append(MoreFiles(), workers, archive), lzh::ArchiveError::kNone) << workers;
    EXPECT_TRUE(archive.bytes == rewritten.bytes) << workers;
  }
  // The headers alone are read, not the entries' data.
  SkipSource in(first.bytes);
  std::vector<lzh::PathComponents> paths;
  std::uint64_t end = 0;
  ASSERT_EQ(lzh::ListEntries(in, paths, end), lzh::ArchiveError::kNone);
  EXPECT_EQ(end, first.bytes.size() - 1);
  EXPECT_EQ(paths.size(), MixedFiles(false).size());
  EXPECT_LT(in.read, first.bytes.size() / 10);
}

// Whatever fails in the middle of the append — a file that cannot be read or opened, an opener
// that throws, the disk full anywhere — the archive is the one before, byte for byte.
TEST(InPlaceAppend, AFailureLeavesTheArchiveExactlyAsBefore) {
  MemoryOutput first;
  ASSERT_EQ(Add(MixedFiles(false), 1, first), lzh::ArchiveError::kNone);
  struct Case {
    const char* name;
    std::size_t item;
    MemoryFile::Fault fault;
    std::uint64_t room;  // bytes the disk still takes beyond the old archive
  };
  const std::vector<Case> cases = {
      {"a read fails", 5, MemoryFile::kCannotRead, ~std::uint64_t{0}},
      {"an open fails", 7, MemoryFile::kCannotOpen, ~std::uint64_t{0}},
      {"the opener throws", 4, MemoryFile::kThrows, ~std::uint64_t{0}},
      {"disk full in the first entry", 0, MemoryFile::kFine, 100},
      {"disk full later", 0, MemoryFile::kFine, 60000},
      {"disk full at the end marker", 0, MemoryFile::kFine, 0},  // set below
  };
  MemoryOutput complete;
  complete.bytes = first.bytes;
  ASSERT_EQ(Append(MoreFiles(), 1, complete), lzh::ArchiveError::kNone);
  for (const auto& c : cases) {
    auto files = MoreFiles();
    files[c.item].fault = c.fault;
    files[c.item].readFailsAt = 20000;
    for (unsigned workers : {1u, 2u, 4u}) {
      MemoryOutput archive;
      archive.bytes = first.bytes;
      const std::uint64_t room = c.room == 0 ? complete.bytes.size() - first.bytes.size() - 1 : c.room;
      if (room != ~std::uint64_t{0}) archive.limit = first.bytes.size() + room;
      bool threw = false;
      lzh::ArchiveError error = lzh::ArchiveError::kNone;
      try {
        error = Append(files, workers, archive);
      } catch (const std::bad_alloc&) {
        threw = true;
      }
      EXPECT_TRUE(threw || error != lzh::ArchiveError::kNone) << c.name << ", " << workers;
      EXPECT_TRUE(archive.bytes == first.bytes) << c.name << ", " << workers << " threads: " << archive.bytes.size()
                                                << " bytes against " << first.bytes.size();
    }
  }
}

// A large entry encoded in pieces on several threads: a read fault or a full disk in its middle
// ends the add with the same error whatever the number of threads, and the append leaves the
// archive exactly as it was.
TEST(InPlaceAppend, AFaultInTheMiddleOfAPiecedEntryLeavesTheArchiveAsBefore) {
  PieceSizeScope pieces(16 << 10);
  MemoryOutput first;
  ASSERT_EQ(Add(MixedFiles(false), 1, first), lzh::ArchiveError::kNone);
  auto files = MoreFiles();
  files[0].bytes = Text(200000, 70);  // twelve pieces and a bit
  struct Case {
    const char* name;
    std::uint64_t readFailsAt;  // in the large entry
    std::uint64_t room;         // bytes the disk still takes beyond the old archive
    lzh::ArchiveError expected;
  };
  const std::vector<Case> cases = {
      {"a read fails in the fifth piece", 70000, ~std::uint64_t{0}, lzh::ArchiveError::kFileRead},
      {"a read fails on a piece's end", 3 * (16 << 10), ~std::uint64_t{0}, lzh::ArchiveError::kFileRead},
      {"the disk fills in the entry", ~std::uint64_t{0}, 9000, lzh::ArchiveError::kWrite},
  };
  for (const auto& c : cases) {
    auto faulty = files;
    if (c.readFailsAt != ~std::uint64_t{0}) {
      faulty[0].fault = MemoryFile::kCannotRead;
      faulty[0].readFailsAt = c.readFailsAt;
    }
    for (unsigned workers : {1u, 2u, 4u}) {
      MemoryOutput archive;
      archive.bytes = first.bytes;
      if (c.room != ~std::uint64_t{0}) archive.limit = first.bytes.size() + c.room;
      EXPECT_EQ(Append(faulty, workers, archive), c.expected) << c.name << ", " << workers;
      EXPECT_TRUE(archive.bytes == first.bytes) << c.name << ", " << workers << " threads";
      MemoryOutput rewritten;
      if (c.room != ~std::uint64_t{0}) rewritten.limit = c.room;
      EXPECT_EQ(Add(faulty, workers, rewritten), c.expected) << c.name << ", " << workers;
    }
  }
}

// Only a sound chain whose end marker is the last byte is appended to.
TEST(InPlaceAppend, ListsOnlyASoundArchiveEndingInItsMarker) {
  MemoryOutput first;
  ASSERT_EQ(Add(MixedFiles(false), 1, first), lzh::ArchiveError::kNone);
  auto list = [](const Bytes& bytes) {
    SkipSource in(bytes);
    std::vector<lzh::PathComponents> paths;
    std::uint64_t end = 0;
    return lzh::ListEntries(in, paths, end);
  };
  EXPECT_EQ(list(first.bytes), lzh::ArchiveError::kNone);
  Bytes trailing = first.bytes;
  trailing.push_back('x');
  EXPECT_NE(list(trailing), lzh::ArchiveError::kNone);
  Bytes cut(first.bytes.begin(), first.bytes.end() - 1);
  EXPECT_NE(list(cut), lzh::ArchiveError::kNone);
  Bytes damaged = first.bytes;
  damaged[EntryPlaces(first.bytes)[3].offset + 5] ^= 1;
  EXPECT_EQ(list(damaged), lzh::ArchiveError::kHeaderCrc);
  EXPECT_EQ(list(Bytes{}), lzh::ArchiveError::kNotArchive);
  EXPECT_EQ(list(Bytes{0}), lzh::ArchiveError::kNone);
}

}  // namespace
