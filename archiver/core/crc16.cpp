#include "crc16.h"

namespace lzh {
namespace {

struct Crc16Table {
  std::uint16_t entry[256];
  constexpr Crc16Table() : entry{} {
    for (unsigned i = 0; i < 256; ++i) {
      unsigned crc = i;
      for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001u : crc >> 1;
      entry[i] = static_cast<std::uint16_t>(crc);
    }
  }
};

// Built at compile time so the self-extractor carries no start-up code for it.
constexpr Crc16Table kTable{};

}  // namespace

std::uint16_t UpdateCrc16(std::uint16_t crc, const std::uint8_t* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i)
    crc = static_cast<std::uint16_t>(kTable.entry[(crc ^ data[i]) & 0xFF] ^ (crc >> 8));
  return crc;
}

}  // namespace lzh
