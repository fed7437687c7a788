// SHA-256 (FIPS 180-4) for the medium manifest: the remover compares each file it may delete with
// the hash the manifest holds. Portable, no Windows header.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace sha256 {

class Hasher {
 public:
  Hasher();
  void Add(const void* data, std::size_t size);
  // The digest of everything added; the hasher is spent afterwards.
  std::array<std::uint8_t, 32> Finish();

 private:
  void Block(const std::uint8_t* block);
  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t length_ = 0;  // bytes added
};

// 64 lowercase hexadecimal digits.
std::string ToHex(const std::array<std::uint8_t, 32>& digest);

}  // namespace sha256
