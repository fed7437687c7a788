// In-memory archives, sources and files for the archiver tests: one of each, with the faults the
// tests plant (a disk that fills up, a source whose reads fail from some point, a file that cannot
// be opened), so a fix reaches every test.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "lzh_archive.h"

namespace lzhtest {

using Bytes = std::vector<std::uint8_t>;

// An archive in memory that can seek back and cut; fails every write once `limit` bytes would be
// exceeded (a full disk).
class MemoryOutput final : public lzh::ArchiveOutput {
 public:
  Bytes bytes;
  std::uint64_t limit = ~std::uint64_t{0};
  bool Write(const std::uint8_t* data, std::size_t size) override;
  std::uint64_t Position() override { return position_; }
  bool Seek(std::uint64_t position) override;
  bool TruncateHere() override;

 private:
  std::uint64_t position_ = 0;
};

// Collects what is written.
class VectorSink final : public lzh::ByteSink {
 public:
  Bytes bytes;
  bool Write(const std::uint8_t* data, std::size_t size) override {
    bytes.insert(bytes.end(), data, data + size);
    return true;
  }
};

// Bytes held elsewhere, read from the start; reads fail (Failed() true) once `failAt` bytes have
// been returned.
class MemorySource final : public lzh::RewindableSource {
 public:
  explicit MemorySource(const Bytes& bytes, std::uint64_t failAt = ~std::uint64_t{0}) : bytes_(bytes), failAt_(failAt) {}
  std::size_t Read(std::uint8_t* buffer, std::size_t size) override;
  bool Failed() const override { return failed_; }
  std::uint64_t Available() override { return bytes_.size() - position_; }
  bool Rewind() override;

 private:
  const Bytes& bytes_;
  std::uint64_t failAt_;
  std::size_t position_ = 0;
  bool failed_ = false;
};

struct MemoryFile {
  std::string name;  // a trailing '/' makes it a folder
  Bytes bytes;
  enum Fault { kFine, kCannotOpen, kCannotRead, kThrows } fault = kFine;
  std::uint64_t readFailsAt = 1;  // with kCannotRead
};

// Opens the file whose name is the item's last component; kThrows throws std::bad_alloc.
class MemoryOpener final : public lzh::SourceOpener {
 public:
  explicit MemoryOpener(const std::vector<MemoryFile>& files) : files_(files) {}
  std::unique_ptr<lzh::RewindableSource> Open(const lzh::SourceItem& item) override;

 private:
  const std::vector<MemoryFile>& files_;
};

// Items "data/<name>" for the files.
std::vector<lzh::SourceItem> Items(const std::vector<MemoryFile>& files);
bool SamePath(const lzh::PathComponents& a, const lzh::PathComponents& b);

// Adds the files with `workers` threads (comment "BASE"), over `existing` when given.
lzh::ArchiveError Add(const std::vector<MemoryFile>& files, unsigned workers, MemoryOutput& out,
                      const Bytes* existing = nullptr);

// Text made of a few words (compressible) and random bytes (not), the same for the same seed.
Bytes Text(std::size_t size, unsigned seed);
Bytes Noise(std::size_t size, unsigned seed);

// Small and empty files, a folder, and files beyond the 8 MiB an entry may hold in memory, both
// compressible and not (stored after the compressed try is thrown away).
// `big` false keeps the two large files small, for the cases that run many times.
std::vector<MemoryFile> MixedFiles(bool big = true);

// The checked copy with data verification; the copy goes to `copy` when given.
lzh::ArchiveError CheckedCopy(const Bytes& archive, unsigned workers, Bytes* copy = nullptr,
                              std::uint64_t readFailsAt = ~std::uint64_t{0}, const lzh::CheckedEntries* known = nullptr);

struct EntryPlace {
  std::size_t offset, headerSize;
  std::uint64_t packedSize;
};
// Where each entry of a sound archive lies.
std::vector<EntryPlace> EntryPlaces(const Bytes& archive);

}  // namespace lzhtest
