/*
 * Runs the archiver on memory alone: named byte vectors become items, an opener turns each item
 * into a source, and UpdateArchive writes into a growable buffer. Planted faults travel from
 * MemoryFile through the opener into the source. Sources and the opener keep references, so the
 * caller's vectors must outlive them. Generated contents depend only on size and seed, so two runs
 * can be compared byte for byte.
 */
#include "memory_archive.h"

#include <algorithm>
#include <new>
#include <random>

#include "lzh_header.h"

namespace lzhtest {

bool MemoryOutput::Write(const std::uint8_t* data, std::size_t size) {
  // A write that does not fit is refused whole: with limit 10, 4 bytes at position 8 leave both
  // the bytes and the position as they were.
  if (position_ + size > limit) return false;
  // Grows only; after a seek back, old bytes past the new ones stay until TruncateHere.
  if (bytes.size() < position_ + size) bytes.resize(position_ + size);
  if (size > 0) std::memcpy(bytes.data() + position_, data, size);
  position_ += size;
  return true;
}

bool MemoryOutput::Seek(std::uint64_t position) {
  // The end itself is allowed, anything past it is not, so a write can leave no gap.
  if (position > bytes.size()) return false;
  position_ = position;
  return true;
}

bool MemoryOutput::TruncateHere() {
  bytes.resize(position_);
  return true;
}

std::size_t MemorySource::Read(std::uint8_t* buffer, std::size_t size) {
  if (failed_) return 0;
  std::size_t n = std::min(size, bytes_.size() - position_);
  // With failAt_ 100 and position_ 90, a read of 50 returns 10 and the next one fails. A fault at
  // or past the end never fires, since position_ + n stops at the size.
  if (position_ + n > failAt_) {
    // What lies before the fault is still delivered; the next read fails.
    n = static_cast<std::size_t>(failAt_ - std::min<std::uint64_t>(failAt_, position_));
    if (n == 0) {
      failed_ = true;
      return 0;
    }
  }
  if (n > 0) std::memcpy(buffer, bytes_.data() + position_, n);
  position_ += n;
  return n;
}

bool MemorySource::Rewind() {
  // A failure outlasts the rewind: failed_ stays set and later reads still return 0.
  position_ = 0;
  return !failed_;
}

std::unique_ptr<lzh::RewindableSource> MemoryOpener::Open(const lzh::SourceItem& item) {
  // Only the last component is compared, and the first match wins when names repeat.
  for (const auto& f : files_)
    if (item.storedPath.back() == f.name) {
      if (f.fault == MemoryFile::kCannotOpen) return nullptr;
      if (f.fault == MemoryFile::kThrows) throw std::bad_alloc();
      return std::make_unique<MemorySource>(f.bytes, f.fault == MemoryFile::kCannotRead ? f.readFailsAt : ~std::uint64_t{0});
    }
  return nullptr;
}

std::vector<lzh::SourceItem> Items(const std::vector<MemoryFile>& files) {
  std::vector<lzh::SourceItem> items;
  for (const auto& f : files) {
    lzh::SourceItem item;
    item.storedPath = {"data", f.name};
    item.isDirectory = !f.name.empty() && f.name.back() == '/';
    // "sub/" is stored as {"data", "sub"}; the flag above must be taken while the slash is still
    // there.
    if (item.isDirectory) item.storedPath.back().pop_back();
    item.size = f.bytes.size();
    item.attributes = item.isDirectory ? 0x10 : 0x20;
    item.times = {133000000000000000ull, 133000000000000000ull, 133000000000000000ull};
    items.push_back(item);
  }
  return items;
}

bool SamePath(const lzh::PathComponents& a, const lzh::PathComponents& b) { return a == b; }

lzh::ArchiveError Add(const std::vector<MemoryFile>& files, unsigned workers, MemoryOutput& out, const Bytes* existing) {
  MemoryOpener opener(files);
  // Must live as long as source, which refers to it when no archive is given.
  const Bytes none;
  MemorySource source(existing ? *existing : none);
  return lzh::UpdateArchive(existing ? &source : nullptr, out, Items(files), opener, "BASE", &SamePath, workers);
}

Bytes Text(std::size_t size, unsigned seed) {
  static const char* const kWords[] = {"ledger ", "2026-12-16 ", "total=", "\r\n", "invoice ", "0012 ", "received "};
  std::mt19937 random(seed);
  Bytes bytes;
  while (bytes.size() < size) {
    // The 7 must match the number of words.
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

std::vector<MemoryFile> MixedFiles(bool big) {
  // Tests plant faults by index, so the order counts: the forms are items 5 to 16, noise.bin 17,
  // last.txt 18.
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

lzh::ArchiveError CheckedCopy(const Bytes& archive, unsigned workers, Bytes* copy, std::uint64_t readFailsAt,
                              const lzh::CheckedEntries* known) {
  MemorySource in(archive, readFailsAt);
  VectorSink out;
  const lzh::ArchiveError error = lzh::CopyCheckedArchive(in, out, true, workers, known);
  // Filled on failure too, with whatever was written before the error.
  if (copy) *copy = std::move(out.bytes);
  return error;
}

std::vector<EntryPlace> EntryPlaces(const Bytes& archive) {
  std::vector<EntryPlace> entries;
  for (std::size_t at = 0; at + 2 < archive.size() && archive[at] != 0;) {
    // Low byte first: 0x2C 0x01 gives 300. With 1000 packed bytes the next entry starts 1300
    // further on.
    const std::size_t headerSize = archive[at] | (archive[at + 1] << 8);
    lzh::HeaderInfo info;
    if (lzh::ParseLevel2Header(archive.data() + at, headerSize, info) != lzh::HeaderStatus::kOk) break;
    entries.push_back({at, headerSize, info.packedSize});
    at += headerSize + static_cast<std::size_t>(info.packedSize);
  }
  return entries;
}

}  // namespace lzhtest
