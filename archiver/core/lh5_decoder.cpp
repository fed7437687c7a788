#include "lh5_decoder.h"

namespace lzh {
namespace {

// Canonical code from lengths. Every table with two or more symbols must be complete: the
// encoders that matter (and our own) only write complete codes, and an incomplete one in a
// damaged archive would otherwise decode garbage silently.
bool BuildTable(Lh5Decoder::HuffmanTable& table, const std::uint8_t* lengths, int numSymbols, int fastBits) {
  for (auto& c : table.count) c = 0;
  table.single = -1;
  for (int i = 0; i < numSymbols; ++i) ++table.count[lengths[i]];
  std::int32_t left = 1;
  for (int len = 1; len <= kMaxCodeLength; ++len) {
    left = (left << 1) - table.count[len];
    if (left < 0) return false;
  }
  if (left != 0) return false;
  std::uint16_t offset[kMaxCodeLength + 2];
  offset[1] = 0;
  for (int len = 1; len <= kMaxCodeLength; ++len)
    offset[len + 1] = static_cast<std::uint16_t>(offset[len] + table.count[len]);
  for (int i = 0; i < numSymbols; ++i)
    if (lengths[i] != 0) table.symbol[offset[lengths[i]]++] = static_cast<std::uint16_t>(i);
  // The lookup of the short codes, in the order of the canonical walk: the codes of one length are
  // consecutive, the first of the next length follows the last of this one, shifted left.
  table.fastBits = fastBits;
  const std::uint32_t entries = 1u << fastBits;
  for (std::uint32_t e = 0; e < entries; ++e) table.fast[e] = 0;
  std::uint32_t code = 0;
  int index = 0;
  for (int len = 1; len <= fastBits; ++len) {
    const std::uint32_t span = 1u << (fastBits - len);
    for (int k = 0; k < table.count[len]; ++k, ++code) {
      const auto entry = static_cast<std::uint16_t>((table.symbol[index + k] << 5) | len);
      for (std::uint32_t e = code * span; e < (code + 1) * span; ++e) table.fast[e] = entry;
    }
    index += table.count[len];
    code <<= 1;
  }
  return true;
}

void MakeSingle(Lh5Decoder::HuffmanTable& table, int symbol) {
  for (auto& c : table.count) c = 0;
  table.single = symbol;
}

}  // namespace

void Lh5Decoder::Start(ReadFn read, void* context, std::uint64_t packedSize) {
  read_ = read;
  context_ = context;
  packedSize_ = packedSize;
  packedLeft_ = packedSize;
  phantomBits_ = 0;
  bitBuffer_ = 0;
  bitCount_ = 0;
  readFailed_ = false;
  inputPos_ = inputEnd_ = 0;
  blockLeft_ = 0;
  windowPos_ = 0;
  produced_ = 0;
  copyLeft_ = 0;
  copyDistance_ = 0;
}

bool Lh5Decoder::FillBits(int n) {
  for (;;) {
    // Whole bytes while the buffer has room: one refill serves several symbols.
    while (bitCount_ <= 56 && inputPos_ < inputEnd_) {
      bitBuffer_ = (bitBuffer_ << 8) | input_[inputPos_++];
      bitCount_ += 8;
    }
    if (bitCount_ >= n) return true;
    if (packedLeft_ > 0 && !readFailed_) {
      std::size_t want = packedLeft_ < sizeof input_ ? static_cast<std::size_t>(packedLeft_) : sizeof input_;
      std::size_t got = read_(context_, input_, want);
      if (got == 0 || got > want) {
        readFailed_ = true;
      } else {
        packedLeft_ -= got;
        inputPos_ = 0;
        inputEnd_ = got;
        continue;
      }
    }
    // Decoders look ahead past the last byte; those bits must never be consumed.
    bitBuffer_ <<= 8;
    bitCount_ += 8;
    phantomBits_ += 8;
  }
}

std::uint32_t Lh5Decoder::GetBits(int n) {
  if (n == 0) return 0;
  if (bitCount_ < n) FillBits(n);
  bitCount_ -= n;
  return static_cast<std::uint32_t>(bitBuffer_ >> bitCount_) & ((1u << n) - 1);
}

bool Lh5Decoder::FinishedCleanly() const {
  // Unread padding at the end is fine; consuming bits that were never in the stream is not.
  return !readFailed_ && phantomBits_ <= static_cast<std::uint64_t>(bitCount_) && blockLeft_ == 0 && copyLeft_ == 0;
}

std::uint64_t Lh5Decoder::BitsConsumed() const {
  const std::uint64_t bytes = packedSize_ - packedLeft_ - (inputEnd_ - inputPos_);
  return bytes * 8 + phantomBits_ - static_cast<std::uint64_t>(bitCount_);
}

int Lh5Decoder::DecodeSymbol(const HuffmanTable& table) {
  if (table.single >= 0) return table.single;
  if (bitCount_ < kMaxCodeLength) FillBits(kMaxCodeLength);
  const std::uint32_t peek = static_cast<std::uint32_t>(bitBuffer_ >> (bitCount_ - kMaxCodeLength)) & 0xFFFF;
  const std::uint16_t entry = table.fast[peek >> (kMaxCodeLength - table.fastBits)];
  if (entry != 0) {
    bitCount_ -= entry & 31;
    return entry >> 5;
  }
  return DecodeLongSymbol(table, peek);
}

int Lh5Decoder::DecodeLongSymbol(const HuffmanTable& table, std::uint32_t peek) {
  std::int32_t code = 0, first = 0, index = 0;
  for (int len = 1; len <= kMaxCodeLength; ++len) {
    code |= (peek >> (kMaxCodeLength - len)) & 1;
    std::int32_t count = table.count[len];
    if (code - first < count) {
      bitCount_ -= len;
      return table.symbol[index + code - first];
    }
    index += count;
    first = (first + count) << 1;
    code <<= 1;
  }
  return -1;  // unreachable for a complete code
}

bool Lh5Decoder::ReadPtLengths(HuffmanTable& table, int numSymbols, int countBits, int special) {
  int n = static_cast<int>(GetBits(countBits));
  if (n == 0) {
    int symbol = static_cast<int>(GetBits(countBits));
    if (symbol >= numSymbols) return false;
    MakeSingle(table, symbol);
    return true;
  }
  if (n > numSymbols) return false;
  std::uint8_t lengths[kNumT > kNumP ? kNumT : kNumP] = {};
  int i = 0;
  while (i < n) {
    int len = static_cast<int>(GetBits(3));
    if (len == 7) {
      while (GetBits(1) == 1) {
        if (++len > kMaxCodeLength) return false;
      }
    }
    lengths[i++] = static_cast<std::uint8_t>(len);
    if (i == special) {
      int zeros = static_cast<int>(GetBits(2));
      if (i + zeros > n) return false;
      i += zeros;  // lengths[] is already zero there
    }
  }
  return BuildTable(table, lengths, numSymbols, 8);
}

bool Lh5Decoder::ReadCLengths() {
  int n = static_cast<int>(GetBits(kCBits));
  if (n == 0) {
    int symbol = static_cast<int>(GetBits(kCBits));
    if (symbol >= kNumC) return false;
    MakeSingle(c_, symbol);
    return true;
  }
  if (n > kNumC) return false;
  std::uint8_t lengths[kNumC] = {};
  int i = 0;
  while (i < n) {
    int t = DecodeSymbol(t_);
    if (t < 0) return false;
    if (t > 2) {
      lengths[i++] = static_cast<std::uint8_t>(t - 2);
      continue;
    }
    int run = t == 0 ? 1 : t == 1 ? static_cast<int>(GetBits(4)) + 3 : static_cast<int>(GetBits(9)) + 20;
    if (i + run > n) return false;
    i += run;
  }
  return BuildTable(c_, lengths, kNumC, kFastBits);
}

bool Lh5Decoder::ReadBlockHeader() {
  blockLeft_ = GetBits(16);
  if (blockLeft_ == 0) return false;
  return ReadPtLengths(t_, kNumT, kTBits, 3) && ReadCLengths() && ReadPtLengths(p_, kNumP, kPBits, -1);
}

DecodeStatus Lh5Decoder::Decode(std::uint8_t* out, std::size_t size) {
  constexpr std::uint32_t kMask = kWindowSize - 1;
  std::size_t done = 0;
  while (done < size) {
    if (copyLeft_ > 0) {
      std::size_t n = size - done < copyLeft_ ? size - done : copyLeft_;
      const std::uint32_t from = (windowPos_ - copyDistance_) & kMask;
      if (from + n <= kWindowSize && windowPos_ + n <= kWindowSize) {
        // Neither end wraps around the window (most matches): no masking per byte. Byte by byte
        // all the same, since a match may overlap the bytes it writes.
        std::uint8_t* to = window_ + windowPos_;
        const std::uint8_t* src = window_ + from;
        for (std::size_t k = 0; k < n; ++k) {
          const std::uint8_t b = src[k];
          to[k] = b;
          out[done + k] = b;
        }
        done += n;
        windowPos_ = (windowPos_ + static_cast<std::uint32_t>(n)) & kMask;
      } else {
        for (std::size_t k = 0; k < n; ++k) {
          std::uint8_t b = window_[(windowPos_ - copyDistance_) & kMask];
          window_[windowPos_] = b;
          windowPos_ = (windowPos_ + 1) & kMask;
          out[done++] = b;
        }
      }
      copyLeft_ -= static_cast<std::uint32_t>(n);
      produced_ += n;
      continue;
    }
    if (blockLeft_ == 0 && !ReadBlockHeader()) return readFailed_ ? DecodeStatus::kReadError : DecodeStatus::kCorrupt;
    --blockLeft_;
    int c = DecodeSymbol(c_);
    if (c < 0) return DecodeStatus::kCorrupt;
    if (c < 256) {
      window_[windowPos_] = static_cast<std::uint8_t>(c);
      windowPos_ = (windowPos_ + 1) & kMask;
      out[done++] = static_cast<std::uint8_t>(c);
      ++produced_;
    } else {
      int p = DecodeSymbol(p_);
      if (p < 0) return DecodeStatus::kCorrupt;
      std::uint32_t distance = p <= 1 ? static_cast<std::uint32_t>(p) : (1u << (p - 1)) + GetBits(p - 1);
      if (distance >= produced_) return DecodeStatus::kCorrupt;  // reaches before the file start
      copyDistance_ = distance + 1;
      copyLeft_ = static_cast<std::uint32_t>(c - 256 + kMinMatch);
    }
    if (readFailed_) return DecodeStatus::kReadError;
    // Bits past the packed end were used: a truncated or damaged stream. Stopping here keeps a
    // lying original size from spinning out zeros.
    if (phantomBits_ > static_cast<std::uint64_t>(bitCount_)) return DecodeStatus::kCorrupt;
  }
  return readFailed_ ? DecodeStatus::kReadError : DecodeStatus::kOk;
}

}  // namespace lzh
