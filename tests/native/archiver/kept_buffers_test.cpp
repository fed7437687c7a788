// The piece buffers an update's threads keep go to a pool of the process that the next update
// takes from (a backup makes one update per entry), and are freed on request. Reused buffers must
// never show in an archive: every update writes what a fresh process writes.
#include <gtest/gtest.h>

#include "lzh_archive.h"
#include "lzh_pieces.h"
#include "memory_archive.h"
#include "piece_size.h"

namespace {

using namespace lzhtest;

Bytes Update(const std::vector<MemoryFile>& files, unsigned workers) {
  MemoryOutput out;
  EXPECT_EQ(Add(files, workers, out), lzh::ArchiveError::kNone);
  return out.bytes;
}

TEST(KeptBuffers, UpdatesOneAfterAnotherShareThemAndWriteTheSameArchive) {
  PieceSizeScope pieces(16 << 10);
  // Entries of several pieces: text that packs, noise that is stored, a mix.
  const std::vector<MemoryFile> first{{"text.txt", Text(200 << 10, 1)}, {"noise.bin", Noise(150 << 10, 2)}};
  const std::vector<MemoryFile> second{{"more.txt", Text(90 << 10, 3)}, {"tail.bin", Noise(40 << 10, 4)},
                                       {"small.txt", Text(3000, 5)}};
  lzh::ReleaseKeptBuffers();
  ASSERT_EQ(lzh::detail::PooledPieceBuffersForTesting(), 0u);
  const Bytes fresh = Update(second, 2);
  for (unsigned workers : {1u, 2u, 4u}) {
    SCOPED_TRACE(workers);
    lzh::ReleaseKeptBuffers();
    Update(first, workers);
    // What the threads kept waits for the next update, at most as many as two threads keep.
    const std::size_t kept = lzh::detail::PooledPieceBuffersForTesting();
    EXPECT_GT(kept, 0u);
    EXPECT_LE(kept, 12u);
    EXPECT_EQ(Update(second, workers), fresh);
    EXPECT_EQ(Update(second, workers), fresh);
  }
  lzh::ReleaseKeptBuffers();
  EXPECT_EQ(lzh::detail::PooledPieceBuffersForTesting(), 0u);
}

}  // namespace
