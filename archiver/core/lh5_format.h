// Constants of the -lh5- bitstream (LZSS over an 8 KiB window, static Huffman blocks).
#pragma once

namespace lzh {

inline constexpr int kDictBits = 13;
inline constexpr int kWindowSize = 1 << kDictBits;  // largest distance
inline constexpr int kMinMatch = 3;
inline constexpr int kMaxMatch = 256;
inline constexpr int kNumC = 256 + kMaxMatch - kMinMatch + 1;  // literals + match lengths = 510
inline constexpr int kCBits = 9;
inline constexpr int kNumT = 19;  // alphabet that codes the c lengths
inline constexpr int kTBits = 5;
inline constexpr int kNumP = kDictBits + 1;  // position bit-length classes 0..13
inline constexpr int kPBits = 4;
inline constexpr int kMaxCodeLength = 16;
inline constexpr int kMaxBlockTokens = 65535;  // the 16-bit block size; 0 is never valid

}  // namespace lzh
