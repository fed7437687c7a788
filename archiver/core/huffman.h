// Huffman code construction for the encoder: code lengths limited to 16 bits (the decoders'
// ceiling) and canonical codes from lengths.
#pragma once
#include <cstdint>

namespace lzh {

// Fills lengths[0..n) for the symbols with non-zero frequency; unused symbols get 0. With two or
// more used symbols the code is complete and no length exceeds maxLength. Returns how many
// symbols are used (0 or 1 means the caller must use the single-symbol form).
int BuildCodeLengths(const std::uint32_t* freq, int n, int maxLength, std::uint8_t* lengths);

// Canonical codes (the same assignment as Deflate): shorter codes first, then symbol order.
void BuildCanonicalCodes(const std::uint8_t* lengths, int n, std::uint16_t* codes);

}  // namespace lzh
