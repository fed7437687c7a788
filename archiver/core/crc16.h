// CRC-16/ARC (reflected polynomial 0xA001, initial 0, no final XOR): the checksum LZH uses for
// both the original data and level-2 headers.
#pragma once
#include <cstddef>
#include <cstdint>

namespace lzh {

std::uint16_t UpdateCrc16(std::uint16_t crc, const std::uint8_t* data, std::size_t size);

}  // namespace lzh
