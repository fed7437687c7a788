// Adding with several encoding threads: the archive is the same byte for byte as with one, the
// error is the one a sequential run would stop at, and the items really are encoded side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <string>

#include "archive_files.h"
#include "lzh_archive.h"
#include "lzh_header.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// An archive in memory; fails every write once `limit` bytes would be exceeded (a full disk).
class MemoryOutput final : public lzh::ArchiveOutput {
 public:
  Bytes bytes;
  std::uint64_t limit = ~std::uint64_t{0};
  bool Write(const std::uint8_t* data, std::size_t size) override {
    if (position_ + size > limit) return false;
    if (bytes.size() < position_ + size) bytes.resize(position_ + size);
    std::memcpy(bytes.data() + position_, data, size);
    position_ += size;
    return true;
  }
  std::uint64_t Position() override { return position_; }
  bool Seek(std::uint64_t position) override {
    position_ = position;
    return position <= bytes.size();
  }
  bool TruncateHere() override {
    bytes.resize(position_);
    return true;
  }

 private:
  std::uint64_t position_ = 0;
};

class MemorySource final : public lzh::RewindableSource {
 public:
  MemorySource(const Bytes& bytes, bool failReading) : bytes_(bytes), failReading_(failReading) {}
  std::size_t Read(std::uint8_t* buffer, std::size_t size) override {
    if (failReading_ && position_ > 0) {
      failed_ = true;
      return 0;
    }
    const std::size_t n = std::min(size, bytes_.size() - position_);
    if (n > 0) std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return n;
  }
  bool Failed() const override { return failed_; }
  bool Rewind() override {
    position_ = 0;
    return true;
  }

 private:
  const Bytes& bytes_;
  bool failReading_;
  std::size_t position_ = 0;
  bool failed_ = false;
};

struct MemoryFile {
  std::string name;
  Bytes bytes;
  enum { kFine, kCannotOpen, kCannotRead } fault = kFine;
};

class MemoryOpener final : public lzh::SourceOpener {
 public:
  explicit MemoryOpener(const std::vector<MemoryFile>& files) : files_(files) {}
  std::unique_ptr<lzh::RewindableSource> Open(const lzh::SourceItem& item) override {
    for (const auto& f : files_)
      if (item.storedPath.back() == f.name) {
        if (f.fault == MemoryFile::kCannotOpen) return nullptr;
        return std::make_unique<MemorySource>(f.bytes, f.fault == MemoryFile::kCannotRead);
      }
    return nullptr;
  }

 private:
  const std::vector<MemoryFile>& files_;
};

std::vector<lzh::SourceItem> Items(const std::vector<MemoryFile>& files) {
  std::vector<lzh::SourceItem> items;
  for (const auto& f : files) {
    lzh::SourceItem item;
    item.storedPath = {"data", f.name};
    item.isDirectory = f.name.back() == '/';
    if (item.isDirectory) item.storedPath.back().pop_back();
    item.size = f.bytes.size();
    item.attributes = item.isDirectory ? 0x10 : 0x20;
    item.times = {133000000000000000ull, 133000000000000000ull, 133000000000000000ull};
    items.push_back(item);
  }
  return items;
}

bool SamePath(const lzh::PathComponents& a, const lzh::PathComponents& b) { return a == b; }

lzh::ArchiveError Add(const std::vector<MemoryFile>& files, unsigned workers, MemoryOutput& out,
                      const Bytes* existing = nullptr) {
  MemoryOpener opener(files);
  struct Existing final : lzh::ByteSource {
    const Bytes* bytes;
    std::size_t position = 0;
    std::size_t Read(std::uint8_t* buffer, std::size_t size) override {
      const std::size_t n = std::min(size, bytes->size() - position);
      if (n > 0) std::memcpy(buffer, bytes->data() + position, n);
      position += n;
      return n;
    }
    bool Failed() const override { return false; }
    std::uint64_t Available() override { return bytes->size() - position; }
  } source;
  source.bytes = existing;
  return lzh::UpdateArchive(existing ? &source : nullptr, out, Items(files), opener, "BASE", &SamePath, workers);
}

Bytes Text(std::size_t size, unsigned seed) {
  static const char* const kWords[] = {"ledger ", "2026-12-16 ", "total=", "\r\n", "invoice ", "0012 ", "received "};
  std::mt19937 random(seed);
  Bytes bytes;
  while (bytes.size() < size) {
    const char* word = kWords[random() % 7];
    bytes.insert(bytes.end(), word, word + std::strlen(word));
  }
  bytes.resize(size);
  return bytes;
}

Bytes Noise(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

// Small and empty files, a folder, and files beyond the 8 MiB an entry may hold in memory, both
// compressible and not (stored after the compressed try is thrown away).
// `big` false keeps the two large files small, for the cases that run many times.
std::vector<MemoryFile> MixedFiles(bool big = true) {
  std::vector<MemoryFile> files;
  files.push_back({"big.txt", Text(big ? 9 << 20 : 300000, 1)});
  files.push_back({"small1.txt", Text(3000, 2)});
  files.push_back({"sub/", {}});
  files.push_back({"empty.dat", {}});
  files.push_back({"picture.jpg", Noise(big ? (8 << 20) + 4096 : 200000, 3)});
  for (unsigned i = 0; i < 12; ++i) files.push_back({"form" + std::to_string(i) + ".txt", Text(20000 + 3000 * i, 10 + i)});
  files.push_back({"noise.bin", Noise(70000, 4)});
  files.push_back({"last.txt", Text(600000, 5)});
  return files;
}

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

// The archive written with threads is read back entry by entry with a checked copy (every entry
// decoded, its CRC compared), and by lhasa when it is installed.
TEST(ParallelAdd, ArchiveDecodesAndLhasaRestoresIt) {
  lzhtest::Sandbox box;
  const auto files = MixedFiles();
  MemoryOutput many;
  ASSERT_EQ(Add(files, 3, many), lzh::ArchiveError::kNone);
  struct Source final : lzh::ByteSource {
    const Bytes* bytes;
    std::size_t position = 0;
    std::size_t Read(std::uint8_t* buffer, std::size_t size) override {
      const std::size_t n = std::min(size, bytes->size() - position);
      if (n > 0) std::memcpy(buffer, bytes->data() + position, n);
      position += n;
      return n;
    }
    bool Failed() const override { return false; }
  } in;
  in.bytes = &many.bytes;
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

// Whatever thread hits it first, the call ends with the error of the earliest failing item, as a
// sequential run would; items after it are not waited for.
TEST(ParallelAdd, EndsWithTheErrorOfTheEarliestFailingItem) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::size_t, int>> faults;  // item index, MemoryFile fault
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
  };
  for (const auto& c : cases) {
    auto files = MixedFiles(false);
    for (auto [index, fault] : c.faults) files[index].fault = static_cast<decltype(MemoryFile::fault)>(fault);
    for (unsigned workers : {1u, 2u, 4u}) {
      MemoryOutput out;
      EXPECT_EQ(Add(files, workers, out), c.expected) << c.name << ", " << workers << " threads";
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

struct Entry {
  std::size_t offset, headerSize;
  std::uint64_t packedSize;
};

std::vector<Entry> Entries(const Bytes& archive) {
  std::vector<Entry> entries;
  for (std::size_t at = 0; at + 2 < archive.size() && archive[at] != 0;) {
    const std::size_t headerSize = archive[at] | (archive[at + 1] << 8);
    lzh::HeaderInfo info;
    EXPECT_EQ(lzh::ParseLevel2Header(archive.data() + at, headerSize, info), lzh::HeaderStatus::kOk);
    entries.push_back({at, headerSize, info.packedSize});
    at += headerSize + static_cast<std::size_t>(info.packedSize);
  }
  return entries;
}

lzh::ArchiveError CheckedCopy(const Bytes& archive, unsigned workers, Bytes* copy = nullptr) {
  struct Source final : lzh::ByteSource {
    const Bytes* bytes;
    std::size_t position = 0;
    std::size_t Read(std::uint8_t* buffer, std::size_t size) override {
      const std::size_t n = std::min(size, bytes->size() - position);
      if (n > 0) std::memcpy(buffer, bytes->data() + position, n);
      position += n;
      return n;
    }
    bool Failed() const override { return false; }
    std::uint64_t Available() override { return bytes->size() - position; }
  } in;
  in.bytes = &archive;
  struct Sink final : lzh::ByteSink {
    Bytes bytes;
    bool Write(const std::uint8_t* data, std::size_t size) override {
      bytes.insert(bytes.end(), data, data + size);
      return true;
    }
  } out;
  const lzh::ArchiveError error = lzh::CopyCheckedArchive(in, out, true, workers);
  if (copy) *copy = std::move(out.bytes);
  return error;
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
  const std::vector<Entry> entries = Entries(archive.bytes);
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
      const Entry& e = entries[index];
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
