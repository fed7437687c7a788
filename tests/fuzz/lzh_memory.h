// In-memory sources and sinks for the archive code.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "lzh_archive.h"

namespace fuzzlzh {

// Bytes read from the start; with `failAt`, reads fail (Failed() true) once that many bytes have
// been returned, as a disk that cannot read a sector.
class MemorySource final : public lzh::RewindableSource {
 public:
  MemorySource(const std::uint8_t* data, std::size_t size, std::size_t failAt = ~std::size_t{0})
      : data_(data), size_(size), failAt_(failAt) {}
  std::size_t Read(std::uint8_t* buffer, std::size_t n) override {
    if (failed_) return 0;
    n = std::min(n, size_ - pos_);
    if (pos_ + n > failAt_) {
      n = failAt_ - std::min(failAt_, pos_);
      if (n == 0) {
        failed_ = true;
        return 0;
      }
    }
    if (n > 0) std::memcpy(buffer, data_ + pos_, n);
    pos_ += n;
    return n;
  }
  bool Failed() const override { return failed_; }
  std::uint64_t Available() override { return size_ - pos_; }
  bool Rewind() override {
    pos_ = 0;
    return !failed_;
  }
  std::size_t Position() const { return pos_; }
  void SetPosition(std::size_t pos) { pos_ = std::min(pos, size_); }
  static std::size_t ReadFn(void* context, std::uint8_t* buffer, std::size_t n) {
    return static_cast<MemorySource*>(context)->Read(buffer, n);
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t failAt_;
  std::size_t pos_ = 0;
  bool failed_ = false;
};

// A growing byte vector that can also seek back and cut, as the archive file does. A write that
// would pass `limit` fails, as on a full disk.
class MemoryOutput final : public lzh::ArchiveOutput {
 public:
  std::vector<std::uint8_t> bytes;
  std::size_t limit = ~std::size_t{0};
  bool Write(const std::uint8_t* data, std::size_t size) override {
    if (pos_ + size > limit) return false;
    if (pos_ + size > bytes.size()) bytes.resize(pos_ + size);
    if (size > 0) std::memcpy(bytes.data() + pos_, data, size);
    pos_ += size;
    return true;
  }
  std::uint64_t Position() override { return pos_; }
  bool Seek(std::uint64_t position) override {
    if (position > bytes.size()) return false;
    pos_ = static_cast<std::size_t>(position);
    return true;
  }
  bool TruncateHere() override {
    bytes.resize(pos_);
    return true;
  }

 private:
  std::size_t pos_ = 0;
};

}  // namespace fuzzlzh
