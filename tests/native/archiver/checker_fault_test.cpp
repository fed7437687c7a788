// The checked copy when its checker threads cannot work: every allocation of a decoder off the
// test's own thread fails, so each checker thread dies as it starts. The copy must still end,
// with the result of a sequential check. A program of its own: it replaces operator new.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <new>
#include <thread>

#include "lh5_decoder.h"
#include "memory_archive.h"

namespace {

std::atomic<bool> failDecoders{false};
thread_local bool testThread = false;

}  // namespace

void* operator new(std::size_t size) {
  if (failDecoders && !testThread && size == sizeof(lzh::Lh5Decoder)) throw std::bad_alloc();
  if (void* p = std::malloc(size > 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace lzhtest;

// Runs the checked copy on a thread of its own, bounded in time: a hang fails the test and ends
// the program instead of blocking the run.
lzh::ArchiveError BoundedCopy(const Bytes& archive, unsigned workers) {
  std::promise<lzh::ArchiveError> result;
  std::future<lzh::ArchiveError> done = result.get_future();
  std::thread([&] {
    testThread = true;
    result.set_value(CheckedCopy(archive, workers));
  }).detach();
  if (done.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
    ADD_FAILURE() << "the checked copy did not return";
    std::_Exit(1);
  }
  return done.get();
}

// Forty entries of 1 MiB each: more than the checker may queue, so the copy waits for room.
TEST(CheckerFault, DeadCheckerThreadsNeitherHangNorChangeTheResult) {
  testThread = true;
  std::vector<MemoryFile> files;
  for (unsigned i = 0; i < 40; ++i) files.push_back({"part" + std::to_string(i) + ".txt", Text(1 << 20, 100 + i)});
  MemoryOutput archive;
  ASSERT_EQ(Add(files, 1, archive), lzh::ArchiveError::kNone);
  Bytes damaged = archive.bytes;
  const std::vector<EntryPlace> entries = EntryPlaces(damaged);
  ASSERT_EQ(entries.size(), 40u);
  damaged[entries[30].offset + entries[30].headerSize + 100] ^= 0x33;
  const lzh::ArchiveError sequential = CheckedCopy(damaged, 1);
  ASSERT_EQ(sequential, lzh::ArchiveError::kDataCrc);

  failDecoders = true;
  for (unsigned workers : {2u, 4u}) {
    EXPECT_EQ(BoundedCopy(archive.bytes, workers), lzh::ArchiveError::kNone) << workers;
    EXPECT_EQ(BoundedCopy(damaged, workers), sequential) << workers;
  }
  failDecoders = false;
}

}  // namespace
