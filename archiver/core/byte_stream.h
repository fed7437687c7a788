// Byte source and sink interfaces of the archive writer, so that the coder and the header logic
// stay free of any platform file API.
#pragma once
#include <cstddef>
#include <cstdint>

namespace lzh {

class ByteSink {
 public:
  // False when the bytes could not all be written (disk full, I/O error).
  virtual bool Write(const std::uint8_t* data, std::size_t size) = 0;

 protected:
  ~ByteSink() = default;
};

class ByteSource {
 public:
  // Stores up to `size` bytes; returns how many, 0 at the end. Sets the failure flag on errors.
  virtual std::size_t Read(std::uint8_t* buffer, std::size_t size) = 0;
  virtual bool Failed() const = 0;
  // Bytes left from the current position, or ~0 when the source cannot tell. Archive readers
  // check every size a header claims against it.
  virtual std::uint64_t Available() { return ~std::uint64_t{0}; }

 protected:
  ~ByteSource() = default;
};

}  // namespace lzh
