// Checksum repair for LZH inputs after a mutation, so that mutated bytes reach the fields and data
// behind the header CRC instead of being rejected by it.
#pragma once
#include <cstddef>
#include <cstdint>

namespace fuzzlzh {

// Walks the level-2 header chain of an archive in place. For each header that fits the buffer:
// sets the data CRC from its data when that lies within the buffer (stored bytes as they are,
// -lh5- data as far as it decodes), then the header CRC. Stops at the end marker or at the first
// header too damaged to walk.
void FixChecksums(std::uint8_t* data, std::size_t size);

}  // namespace fuzzlzh
