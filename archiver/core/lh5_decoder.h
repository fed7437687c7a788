// Streaming -lh5- decoder. Written without the C++ library (no allocation, no exceptions) because
// the self-extracting program links it and must stay small.
#pragma once
#include <cstddef>
#include <cstdint>

#include "lh5_format.h"

namespace lzh {

// Supplies packed bytes; returns how many were stored (0 means the source failed or ended).
using ReadFn = std::size_t (*)(void* context, std::uint8_t* buffer, std::size_t size);

enum class DecodeStatus { kOk, kCorrupt, kReadError };

class Lh5Decoder {
 public:
  // Begins one entry whose packed data is `packedSize` bytes long.
  void Start(ReadFn read, void* context, std::uint64_t packedSize);
  // Produces exactly `size` more bytes of the original data. A corrupt stream yields kCorrupt,
  // never a read outside the decoder's own buffers.
  DecodeStatus Decode(std::uint8_t* out, std::size_t size);
  // After the last byte: true when the decoder did not read past the packed size and the last
  // block and match ended exactly there (a damaged block size would otherwise go unnoticed).
  bool FinishedCleanly() const;
  // The bits of the stream taken so far (zero bits past its end included).
  std::uint64_t BitsConsumed() const;

  // Codes of up to kFastBits bits are looked up in `fast` by the next kFastBits bits of the stream:
  // (symbol << 5) | length, or 0 for a longer code, found by walking the canonical code bit by bit.
  static constexpr int kFastBits = 12;
  struct HuffmanTable {
    std::uint16_t count[kMaxCodeLength + 1];
    std::uint16_t symbol[kNumC];
    int single;  // symbol of a zero-bit code, or -1
    int fastBits;
    std::uint16_t fast[1 << kFastBits];
  };

 private:
  std::uint32_t GetBits(int n);
  bool FillBits(int n);
  int DecodeSymbol(const HuffmanTable& table);
  int DecodeLongSymbol(const HuffmanTable& table, std::uint32_t peek);
  bool ReadPtLengths(HuffmanTable& table, int numSymbols, int countBits, int special);
  bool ReadCLengths();
  bool ReadBlockHeader();

  ReadFn read_ = nullptr;
  void* context_ = nullptr;
  std::uint64_t packedSize_ = 0;
  std::uint64_t packedLeft_ = 0;   // bytes not yet pulled from the source
  std::uint64_t phantomBits_ = 0;  // zero bits supplied past the packed end
  std::uint64_t bitBuffer_ = 0;
  int bitCount_ = 0;
  bool readFailed_ = false;
  std::uint8_t input_[4096];
  std::size_t inputPos_ = 0;
  std::size_t inputEnd_ = 0;

  std::uint32_t blockLeft_ = 0;
  HuffmanTable t_;
  HuffmanTable c_;
  HuffmanTable p_;

  std::uint8_t window_[kWindowSize];
  std::uint32_t windowPos_ = 0;
  std::uint64_t produced_ = 0;
  std::uint32_t copyLeft_ = 0;
  std::uint32_t copyDistance_ = 0;
};

}  // namespace lzh
