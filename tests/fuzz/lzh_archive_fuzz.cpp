// Archives as the self-extracting program and the backup's update meet them: the checked copy
// with data verification, and an entry walk like the extraction loop over a memory sink.
// A custom mutator repairs header and data CRCs after each mutation (mostly), so mutations reach
// the sizes, names and data behind them.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "crc16.h"
#include "fuzz_check.h"
#include "lh5_decoder.h"
#include "lzh_archive.h"
#include "lzh_fixup.h"
#include "lzh_header.h"
#include "lzh_memory.h"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {

using fuzzlzh::MemorySource;


class VectorSink final : public lzh::ByteSink {
 public:
  std::vector<std::uint8_t> bytes;
  bool Write(const std::uint8_t* data, std::size_t size) override {
    bytes.insert(bytes.end(), data, data + size);
    return true;
  }
};

// Decoded output beyond this is not produced; such inputs are only copied without verification.
constexpr std::uint64_t kMaxTotalOriginal = 16 << 20;

struct Walk {
  bool ok = false;         // every entry decoded, CRCs matched, then the end
  int entries = 0;
  std::uint64_t totalOriginal = 0;
};

// The extraction loop: header after header, each entry's data decoded to memory and checked.
// decode=false only reads the headers (to learn how much the entries claim).
Walk WalkEntries(const std::uint8_t* data, std::size_t size, bool decode) {
  Walk walk;
  MemorySource source(data, size);
  std::vector<std::uint8_t> header(lzh::kMaxHeaderSize + 1);
  std::vector<std::uint8_t> out(1 << 16);
  auto decoder = std::make_unique<lzh::Lh5Decoder>();
  for (;;) {
    lzh::HeaderInfo info;
    const std::uint64_t available = source.Available();
    const lzh::HeaderStatus status = lzh::ReadNextHeader(&MemorySource::ReadFn, &source, header.data(), info, available);
    if (status == lzh::HeaderStatus::kEnd) {
      walk.ok = walk.entries > 0;
      return walk;
    }
    if (status != lzh::HeaderStatus::kOk) return walk;
    // What the reader promises: the header and the data it announces lie within the source.
    FUZZ_REQUIRE(info.headerSize <= available);
    FUZZ_REQUIRE(info.packedSize <= source.Available());
    FUZZ_REQUIRE(info.headerSize == header[0] + header[1] * 256u);
    // Every path component the extraction would create is a real name: not empty, no separator.
    int components = 0;
    lzh::ForEachPathComponent(info, [&](const std::uint8_t* bytes, std::size_t n) {
      FUZZ_REQUIRE(n > 0 && bytes >= header.data() && bytes + n <= header.data() + info.headerSize);
      FUZZ_REQUIRE(lzh::IsStorableComponent(bytes, n));
      ++components;
      return true;
    });
    FUZZ_REQUIRE(components == static_cast<int>(lzh::EntryPath(info).size()));
    ++walk.entries;
    walk.totalOriginal += info.originalSize;
    const std::size_t dataStart = source.Position();
    if (info.method == lzh::Method::kOther) return walk;
    if (decode && info.method != lzh::Method::kDirectory) {
      std::uint16_t crc = 0;
      if (info.method == lzh::Method::kStored) {
        for (std::uint64_t left = info.packedSize; left > 0;) {
          const std::size_t n = source.Read(out.data(), static_cast<std::size_t>(std::min<std::uint64_t>(left, out.size())));
          if (n == 0) return walk;
          crc = lzh::UpdateCrc16(crc, out.data(), n);
          left -= n;
        }
      } else {
        decoder->Start(&MemorySource::ReadFn, &source, info.packedSize);
        for (std::uint64_t left = info.originalSize; left > 0;) {
          const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, out.size()));
          if (decoder->Decode(out.data(), n) != lzh::DecodeStatus::kOk) return walk;
          crc = lzh::UpdateCrc16(crc, out.data(), n);
          left -= n;
        }
        if (!decoder->FinishedCleanly()) return walk;
        // The decoder never pulls more than the entry's packed data.
        FUZZ_REQUIRE(source.Position() - dataStart <= info.packedSize);
      }
      if (crc != info.dataCrc) return walk;
    }
    source.SetPosition(dataStart + static_cast<std::size_t>(info.packedSize));
  }
}

// A source that fails (as a damaged medium does) once reading reaches byte `failAt`.
class FailingSource final : public lzh::ByteSource {
 public:
  FailingSource(const std::uint8_t* data, std::size_t size, std::size_t failAt)
      : inner_(data, size), failAt_(failAt) {}
  std::size_t Read(std::uint8_t* buffer, std::size_t n) override {
    const std::size_t pos = inner_.Position();
    if (pos >= failAt_) {
      failed_ = true;
      return 0;
    }
    return inner_.Read(buffer, std::min(n, failAt_ - pos));
  }
  bool Failed() const override { return failed_; }
  std::uint64_t Available() override { return inner_.Available(); }

 private:
  MemorySource inner_;
  std::size_t failAt_;
  bool failed_ = false;
};

// A sink that refuses every write once `limit` bytes are in (a full disk).
class FullSink final : public lzh::ByteSink {
 public:
  explicit FullSink(std::size_t limit) : limit_(limit) {}
  bool Write(const std::uint8_t*, std::size_t size) override {
    if (size > limit_ - written_) return refused_ = true, false;
    written_ += size;
    return true;
  }
  bool refused() const { return refused_; }

 private:
  std::size_t limit_;
  std::size_t written_ = 0;
  bool refused_ = false;
};

struct OneFile final : lzh::SourceOpener {
  std::vector<std::uint8_t> content;
  std::unique_ptr<lzh::RewindableSource> Open(const lzh::SourceItem&) override {
    return std::make_unique<MemorySource>(content.data(), content.size());
  }
};

// Paths of the entries of a sound archive, in order.
std::vector<lzh::PathComponents> EntryPaths(const std::vector<std::uint8_t>& archive) {
  std::vector<lzh::PathComponents> paths;
  MemorySource source(archive.data(), archive.size());
  std::vector<std::uint8_t> header(lzh::kMaxHeaderSize + 1);
  lzh::HeaderInfo info;
  while (lzh::ReadNextHeader(&MemorySource::ReadFn, &source, header.data(), info, source.Available()) ==
         lzh::HeaderStatus::kOk) {
    paths.push_back(lzh::EntryPath(info));
    source.SetPosition(source.Position() + static_cast<std::size_t>(info.packedSize));
  }
  return paths;
}

// The backup adds its files to an existing work archive: entries of the same name are replaced,
// the others kept in order, and the result is a sound archive.
void CheckUpdate(const std::uint8_t* data, std::size_t size, const std::vector<std::uint8_t>& checked) {
  const std::vector<lzh::PathComponents> before = EntryPaths(checked);
  std::vector<lzh::SourceItem> items(1);
  items[0].storedPath = {"VORNICK_SYS", "VARNEL.INI"};
  items[0].size = 5;
  if (!before.empty() && !before[0].empty()) {
    items.push_back(items[0]);
    items[1].storedPath = before[0];
  }
  OneFile opener;
  opener.content = {'D', 'r', 'i', 'v', 'e'};
  MemorySource existing(data, size);
  fuzzlzh::MemoryOutput out;
  const auto same = [](const lzh::PathComponents& a, const lzh::PathComponents& b) { return a == b; };
  FUZZ_REQUIRE(lzh::UpdateArchive(&existing, out, items, opener, "", same) == lzh::ArchiveError::kNone);
  MemorySource again(out.bytes.data(), out.bytes.size());
  VectorSink copy;
  FUZZ_REQUIRE(lzh::CopyCheckedArchive(again, copy, true) == lzh::ArchiveError::kNone);
  std::vector<lzh::PathComponents> expected;
  for (const auto& path : before) {
    bool replaced = false;
    for (const auto& item : items) replaced = replaced || item.storedPath == path;
    if (!replaced) expected.push_back(path);
  }
  for (const auto& item : items) expected.push_back(item.storedPath);
  FUZZ_REQUIRE(EntryPaths(out.bytes) == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Walk headers = WalkEntries(data, size, false);
  const bool verify = headers.totalOriginal <= kMaxTotalOriginal;

  MemorySource in(data, size);
  VectorSink out;
  const lzh::ArchiveError error = lzh::CopyCheckedArchive(in, out, verify);
  if (error == lzh::ArchiveError::kNone) {
    // A checked copy is a whole archive: entries, one end marker, nothing else; never longer than
    // its input plus that marker, and copying it again changes nothing.
    FUZZ_REQUIRE(!out.bytes.empty() && out.bytes.back() == 0 && out.bytes.size() <= size + 1);
    MemorySource again(out.bytes.data(), out.bytes.size());
    VectorSink copy;
    FUZZ_REQUIRE(lzh::CopyCheckedArchive(again, copy, verify) == lzh::ArchiveError::kNone);
    FUZZ_REQUIRE(copy.bytes == out.bytes);
  }
  if (!verify) return 0;
  if (error == lzh::ArchiveError::kNone) {
    // The self-extractor finds an archive by its first header; ours all carry 0x20 at byte 19.
    if (size > 20 && data[19] == 0x20) FUZZ_REQUIRE(lzh::LooksLikeLevel2Header(out.bytes.data(), out.bytes.size()));
    // A read failure anywhere in what the copy needed, or a full disk anywhere in what it wrote,
    // is reported as such, never as success or as damage.
    const std::size_t consumed = in.Position();
    const std::uint16_t hash = lzh::UpdateCrc16(0, data, size);
    FailingSource failing(data, size, hash % consumed);
    VectorSink ignored;
    FUZZ_REQUIRE(lzh::CopyCheckedArchive(failing, ignored, true) == lzh::ArchiveError::kArchiveRead);
    MemorySource whole(data, size);
    FullSink full(hash % out.bytes.size());
    FUZZ_REQUIRE(lzh::CopyCheckedArchive(whole, full, true) == lzh::ArchiveError::kWrite && full.refused());
    CheckUpdate(data, size, out.bytes);
  }
  // The checked copy and the extraction loop agree on which archives are good.
  const Walk walk = WalkEntries(data, size, true);
  FUZZ_REQUIRE(walk.ok == (error == lzh::ArchiveError::kNone));
  return 0;
}

namespace {

// Offsets and sizes of the headers of the chain, as far as it can be walked.
std::vector<std::pair<std::size_t, std::size_t>> HeaderSpans(const std::uint8_t* data, std::size_t size) {
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  MemorySource source(data, size);
  std::vector<std::uint8_t> header(lzh::kMaxHeaderSize + 1);
  for (;;) {
    const std::size_t at = source.Position();
    lzh::HeaderInfo info;
    if (lzh::ReadNextHeader(&MemorySource::ReadFn, &source, header.data(), info, source.Available()) !=
        lzh::HeaderStatus::kOk)
      return spans;
    spans.emplace_back(at, info.headerSize);
    source.SetPosition(source.Position() + static_cast<std::size_t>(info.packedSize));
  }
}

}  // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed) {
  std::minstd_rand random(seed);
  const auto spans = HeaderSpans(data, size);
  if (!spans.empty() && size <= maxSize && random() % 2 == 0) {
    // Mutate one header alone (the data of the entries dwarfs the headers otherwise) and keep its
    // size field in step with its new length.
    const auto [at, headerSize] = spans[random() % spans.size()];
    const std::size_t room = std::min<std::size_t>(maxSize - (size - headerSize), headerSize + 64);
    std::vector<std::uint8_t> header(data + at, data + at + headerSize);
    header.resize(std::max(room, headerSize));
    std::size_t newSize = LLVMFuzzerMutate(header.data(), headerSize, room);
    if (newSize >= 2 && random() % 4 != 0) {
      header[0] = static_cast<std::uint8_t>(newSize);
      header[1] = static_cast<std::uint8_t>(newSize >> 8);
    }
    std::memmove(data + at + newSize, data + at + headerSize, size - at - headerSize);
    std::memcpy(data + at, header.data(), newSize);
    size = size - headerSize + newSize;
  } else {
    size = LLVMFuzzerMutate(data, size, maxSize);
  }
  // Now and then the checksums stay wrong, so the CRC checks themselves are exercised.
  if (random() % 8 != 0) fuzzlzh::FixChecksums(data, size);
  return size;
}
