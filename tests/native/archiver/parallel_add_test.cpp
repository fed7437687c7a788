// Adding with several encoding threads: the archive is the same byte for byte as with one, the
// error is the one a sequential run would stop at, and the items really are encoded side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <random>
#include <string>

#include "memory_archive.h"
#include "lzh_archive.h"
#include "lzh_header.h"

namespace {

using namespace lzhtest;

TEST(ParallelAdd, ArchiveIsTheSameWhateverTheNumberOfThreads) {
  const auto files = MixedFiles();
  MemoryOutput one;
  ASSERT_EQ(Add(files, 1, one), lzh::ArchiveError::kNone);
  // Our reader sees every entry with the right method: the big picture stored, the text packed.
  lzh::HeaderInfo info;
  ASSERT_EQ(lzh::ParseLevel2Header(one.bytes.data(), one.bytes[0] | (one.bytes[1] << 8), info), lzh::HeaderStatus::kOk);
  EXPECT_EQ(info.method, lzh::Method::kLh5);
  EXPECT_LT(info.packedSize, info.originalSize);
  for (unsigned workers : {2u, 3u, 4u}) {
    MemoryOutput many;
    ASSERT_EQ(Add(files, workers, many), lzh::ArchiveError::kNone) << workers;
    EXPECT_TRUE(many.bytes == one.bytes) << workers << " threads: " << many.bytes.size() << " bytes against "
                                         << one.bytes.size();
  }
  // Extending an archive: the existing entries first, a replaced one dropped, the same bytes.
  std::vector<MemoryFile> more = {{"small1.txt", Text(5000, 20)}, {"new.txt", Text(40000, 21)}};
  MemoryOutput extendedOne, extendedMany;
  ASSERT_EQ(Add(more, 1, extendedOne, &one.bytes), lzh::ArchiveError::kNone);
  ASSERT_EQ(Add(more, 2, extendedMany, &one.bytes), lzh::ArchiveError::kNone);
  EXPECT_TRUE(extendedOne.bytes == extendedMany.bytes);
  EXPECT_NE(extendedOne.bytes, one.bytes);
}

// Whatever thread hits it first, the call ends with the error of the earliest failing item, as a
// sequential run would; items after it are not waited for. An exception (the opener throws, as on
// running out of memory) counts as that item's failure: rethrown only when it is the earliest.
TEST(ParallelAdd, EndsWithTheErrorOfTheEarliestFailingItem) {
  constexpr auto kThrown = static_cast<lzh::ArchiveError>(-1);
  struct Case {
    const char* name;
    std::vector<std::pair<std::size_t, MemoryFile::Fault>> faults;  // item index, fault
    lzh::ArchiveError expected;
  };
  const std::vector<Case> cases = {
      {"open fails after the big entry", {{1, MemoryFile::kCannotOpen}}, lzh::ArchiveError::kFileOpen},
      {"read fails late", {{17, MemoryFile::kCannotRead}}, lzh::ArchiveError::kFileRead},
      {"earlier read beats later open", {{5, MemoryFile::kCannotRead}, {6, MemoryFile::kCannotOpen}},
       lzh::ArchiveError::kFileRead},
      {"earlier open beats later read", {{5, MemoryFile::kCannotOpen}, {6, MemoryFile::kCannotRead}},
       lzh::ArchiveError::kFileOpen},
      {"the first item", {{0, MemoryFile::kCannotOpen}, {18, MemoryFile::kCannotRead}}, lzh::ArchiveError::kFileOpen},
      {"earlier read beats a later throw", {{5, MemoryFile::kCannotRead}, {6, MemoryFile::kThrows}},
       lzh::ArchiveError::kFileRead},
      {"earlier read beats a throw two items on", {{5, MemoryFile::kCannotRead}, {7, MemoryFile::kThrows}},
       lzh::ArchiveError::kFileRead},
      {"a throw before a later failure", {{5, MemoryFile::kThrows}, {6, MemoryFile::kCannotOpen}}, kThrown},
  };
  for (const auto& c : cases) {
    auto files = MixedFiles(false);
    // Item 5 takes long to read before it fails, so that other threads reach the later items.
    files[5].bytes = Text(2 << 20, 40);
    files[5].readFailsAt = files[5].bytes.size() - 10;
    for (auto [index, fault] : c.faults) files[index].fault = fault;
    for (unsigned workers : {1u, 2u, 4u}) {
      MemoryOutput out;
      lzh::ArchiveError error;
      try {
        error = Add(files, workers, out);
      } catch (const std::bad_alloc&) {
        error = kThrown;
      }
      EXPECT_EQ(error, c.expected) << c.name << ", " << workers << " threads";
    }
  }
}

// A disk that fills up anywhere (in the first entry, in the streamed big one, in the middle of
// the small ones, at the end marker) ends the call with the write error and no hang.
TEST(ParallelAdd, AFullDiskEndsTheCallWithTheWriteError) {
  {
    MemoryOutput out;
    out.limit = 1 << 20;  // inside the big entry, which streams
    EXPECT_EQ(Add(MixedFiles(), 2, out), lzh::ArchiveError::kWrite);
  }
  const auto files = MixedFiles(false);
  MemoryOutput complete;
  ASSERT_EQ(Add(files, 1, complete), lzh::ArchiveError::kNone);
  for (std::uint64_t limit : {std::uint64_t{10}, std::uint64_t{100000}, complete.bytes.size() / 2,
                              complete.bytes.size() - 200, complete.bytes.size() - 1}) {
    for (unsigned workers : {1u, 2u, 3u}) {
      MemoryOutput out;
      out.limit = limit;
      EXPECT_EQ(Add(files, workers, out), lzh::ArchiveError::kWrite) << limit << ", " << workers << " threads";
    }
  }
}

// With two threads, two items are open at the same time: the first one's source is not read
// until the second has been opened too (a sequential run would wait here for ever, hence the
// time limit).
TEST(ParallelAdd, TwoThreadsEncodeTwoItemsAtOnce) {
  struct Gate final : lzh::SourceOpener {
    std::vector<MemoryFile> files;
    MemoryOpener inner{files};
    std::mutex mutex;
    std::condition_variable opened;
    int count = 0;
    bool sawBothOpen = false;
    std::unique_ptr<lzh::RewindableSource> Open(const lzh::SourceItem& item) override {
      std::unique_lock<std::mutex> lock(mutex);
      ++count;
      opened.notify_all();
      if (count == 1) sawBothOpen = opened.wait_for(lock, std::chrono::seconds(10), [&] { return count >= 2; });
      return inner.Open(item);
    }
  } gate;
  gate.files = {{"a.txt", Text(100000, 1)}, {"b.txt", Text(100000, 2)}, {"c.txt", Text(1000, 3)}};
  MemoryOutput out;
  ASSERT_EQ(lzh::UpdateArchive(nullptr, out, Items(gate.files), gate, "", &SamePath, 2), lzh::ArchiveError::kNone);
  EXPECT_TRUE(gate.sawBothOpen);
  MemoryOutput sequential;
  MemoryOpener opener(gate.files);
  ASSERT_EQ(lzh::UpdateArchive(nullptr, sequential, Items(gate.files), opener, "", &SamePath, 1), lzh::ArchiveError::kNone);
  EXPECT_TRUE(out.bytes == sequential.bytes);
}

// A thread that has finished a later item does not wait for the earlier one to be written: it
// goes on with the next item. Here the first item cannot be opened until the third has been.
TEST(ParallelAdd, AFinishedItemDoesNotHoldItsThreadUntilItsTurn) {
  struct Gate final : lzh::SourceOpener {
    std::vector<MemoryFile> files;
    MemoryOpener inner{files};
    std::mutex mutex;
    std::condition_variable opened;
    bool thirdOpened = false;
    bool sawThird = false;
    std::unique_ptr<lzh::RewindableSource> Open(const lzh::SourceItem& item) override {
      std::unique_lock<std::mutex> lock(mutex);
      if (item.storedPath.back() == "c.txt") {
        thirdOpened = true;
        opened.notify_all();
      }
      if (item.storedPath.back() == "a.txt") sawThird = opened.wait_for(lock, std::chrono::seconds(10), [&] { return thirdOpened; });
      return inner.Open(item);
    }
  } gate;
  gate.files = {{"a.txt", Text(100000, 1)}, {"b.txt", Text(30000, 2)}, {"c.txt", Text(30000, 3)}, {"d.txt", Text(500, 4)}};
  MemoryOutput out;
  ASSERT_EQ(lzh::UpdateArchive(nullptr, out, Items(gate.files), gate, "", &SamePath, 2), lzh::ArchiveError::kNone);
  EXPECT_TRUE(gate.sawThird);
  MemoryOutput sequential;
  MemoryOpener opener(gate.files);
  ASSERT_EQ(lzh::UpdateArchive(nullptr, sequential, Items(gate.files), opener, "", &SamePath, 1), lzh::ArchiveError::kNone);
  EXPECT_TRUE(out.bytes == sequential.bytes);
}

}  // namespace
