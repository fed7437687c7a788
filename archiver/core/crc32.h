// CRC-32 (reflected polynomial 0xEDB88320, as zip and PNG use it): how the convert step tells that
// an entry's packed bytes are still those the add decoded and checked.
#pragma once
#include <cstddef>
#include <cstdint>

namespace lzh {

// Start with 0; the result of one call is the start of the next for data that follows.
std::uint32_t UpdateCrc32(std::uint32_t crc, const std::uint8_t* data, std::size_t size);

}  // namespace lzh
