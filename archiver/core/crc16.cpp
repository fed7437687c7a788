#include "crc16.h"

namespace lzh {
namespace {

// Eight tables: table k gives the CRC of a byte followed by k zero bytes, so eight input bytes
// fold in with eight independent lookups instead of eight dependent ones.
struct Crc16Tables {
  std::uint16_t entry[8][256];
  constexpr Crc16Tables() : entry{} {
    for (unsigned i = 0; i < 256; ++i) {
      unsigned crc = i;
      for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001u : crc >> 1;
      entry[0][i] = static_cast<std::uint16_t>(crc);
    }
    for (int k = 1; k < 8; ++k)
      for (unsigned i = 0; i < 256; ++i)
        entry[k][i] = static_cast<std::uint16_t>(entry[0][entry[k - 1][i] & 0xFF] ^ (entry[k - 1][i] >> 8));
  }
};

// Built at compile time so the self-extractor carries no start-up code for it.
constexpr Crc16Tables kTables{};

}  // namespace

std::uint16_t UpdateCrc16(std::uint16_t crc, const std::uint8_t* data, std::size_t size) {
  const auto& t = kTables.entry;
  std::uint32_t c = crc;
  for (; size >= 8; size -= 8, data += 8) {
    const std::uint32_t low = c ^ (data[0] | (data[1] << 8));
    c = t[7][low & 0xFF] ^ t[6][low >> 8] ^ t[5][data[2]] ^ t[4][data[3]] ^ t[3][data[4]] ^ t[2][data[5]] ^
        t[1][data[6]] ^ t[0][data[7]];
  }
  for (; size > 0; --size, ++data) c = t[0][(c ^ *data) & 0xFF] ^ (c >> 8);
  return static_cast<std::uint16_t>(c);
}

}  // namespace lzh
