/*
 * Folds data into a running CRC-32 eight bytes per step through compile-time tables, then takes
 * the last 0 to 7 bytes singly.
 */
#include "crc32.h"

namespace lzh {
namespace {

// Eight tables, as for the CRC-16: eight bytes fold in with independent lookups.
struct Crc32Tables {
  std::uint32_t entry[8][256];
  constexpr Crc32Tables() : entry{} {
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t crc = i;
      for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
      entry[0][i] = crc;
    }
    // Each table extends the previous one by a zero byte, so k must ascend.
    for (int k = 1; k < 8; ++k)
      for (std::uint32_t i = 0; i < 256; ++i) entry[k][i] = entry[0][entry[k - 1][i] & 0xFF] ^ (entry[k - 1][i] >> 8);
  }
};

constexpr Crc32Tables kTables{};

}  // namespace

std::uint32_t UpdateCrc32(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
  const auto& t = kTables.entry;
  // Undoes the inversion of the previous call's result, so calls chain; a start of 0 becomes
  // 0xFFFFFFFF.
  std::uint32_t c = ~crc;
  for (; size >= 8; size -= 8, data += 8) {
    // The 32-bit state overlaps only these four bytes; the cast keeps data[3] << 24 out of int's
    // sign bit.
    const std::uint32_t low = c ^ (data[0] | (data[1] << 8) | (data[2] << 16) | (std::uint32_t{data[3]} << 24));
    c = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^ t[3][data[4]] ^
        t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]];
  }
  for (; size > 0; --size, ++data) c = t[0][(c ^ *data) & 0xFF] ^ (c >> 8);
  return ~c;
}

}  // namespace lzh
