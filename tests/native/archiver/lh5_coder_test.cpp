// The -lh5- coder on its own: CRC, Huffman length limiting, round trips, corrupt input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "crc16.h"
#include "huffman.h"
#include "lh5_decoder.h"
#include "lh5_encoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct VectorSink final : lzh::ByteSink {
  Bytes bytes;
  bool Write(const std::uint8_t* data, std::size_t size) override {
    bytes.insert(bytes.end(), data, data + size);
    return true;
  }
};

struct VectorReader {
  const Bytes* bytes;
  std::size_t pos = 0;
  static std::size_t Read(void* context, std::uint8_t* buffer, std::size_t size) {
    auto* self = static_cast<VectorReader*>(context);
    std::size_t n = std::min(size, self->bytes->size() - self->pos);
    std::memcpy(buffer, self->bytes->data() + self->pos, n);
    self->pos += n;
    return n;
  }
};

Bytes Encode(const Bytes& input, std::size_t chunk = 100000) {
  VectorSink sink;
  lzh::Lh5Encoder encoder(sink);
  for (std::size_t i = 0; i < input.size(); i += chunk)
    EXPECT_TRUE(encoder.Write(input.data() + i, std::min(chunk, input.size() - i)));
  EXPECT_TRUE(encoder.Finish());
  EXPECT_EQ(encoder.PackedSize(), sink.bytes.size());
  return sink.bytes;
}

lzh::DecodeStatus Decode(const Bytes& packed, std::size_t originalSize, Bytes& out, bool* withinPacked = nullptr) {
  auto decoder = std::make_unique<lzh::Lh5Decoder>();
  VectorReader reader{&packed};
  decoder->Start(&VectorReader::Read, &reader, packed.size());
  out.assign(originalSize, 0);
  // Odd output slices: matches must continue across Decode calls.
  lzh::DecodeStatus status = lzh::DecodeStatus::kOk;
  for (std::size_t done = 0; done < originalSize && status == lzh::DecodeStatus::kOk;) {
    std::size_t n = std::min<std::size_t>(7777, originalSize - done);
    status = decoder->Decode(out.data() + done, n);
    done += n;
  }
  if (withinPacked) *withinPacked = decoder->FinishedCleanly();
  return status;
}

Bytes Random(std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes v(size);
  for (auto& b : v) b = static_cast<std::uint8_t>(rng());
  return v;
}

// Symbol counts following the Fibonacci numbers: plain Huffman would need codes longer than 16.
Bytes FibonacciBytes() {
  Bytes v;
  std::uint64_t a = 1, b = 1;
  for (int symbol = 0; symbol < 26; ++symbol) {
    for (std::uint64_t k = 0; k < a; ++k) v.push_back(static_cast<std::uint8_t>(symbol * 7 + 1));
    std::uint64_t t = a + b;
    a = b;
    b = t;
  }
  std::shuffle(v.begin(), v.end(), std::mt19937(5));  // literals, not runs
  return v;
}

TEST(Crc16, MatchesTheArcCheckValue) {
  const char* text = "123456789";
  EXPECT_EQ(lzh::UpdateCrc16(0, reinterpret_cast<const std::uint8_t*>(text), 9), 0xBB3D);
}

// The eight-bytes-at-a-time loop against the plain bit-by-bit definition: every length around the
// block size, every start alignment, a running value carried between calls split anywhere.
TEST(Crc16, BlockwiseLoopAgreesWithTheBitwiseDefinition) {
  auto bitwise = [](std::uint16_t crc, const std::uint8_t* p, std::size_t n) {
    unsigned c = crc;
    for (std::size_t i = 0; i < n; ++i) {
      c ^= p[i];
      for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ 0xA001u : c >> 1;
    }
    return static_cast<std::uint16_t>(c);
  };
  Bytes data(80);
  std::mt19937 random(11);
  for (auto& b : data) b = static_cast<std::uint8_t>(random());
  for (std::size_t start = 0; start < 8; ++start)
    for (std::size_t length = 0; start + length <= data.size(); ++length) {
      const std::uint16_t expected = bitwise(0x1234, data.data() + start, length);
      ASSERT_EQ(lzh::UpdateCrc16(0x1234, data.data() + start, length), expected) << start << " " << length;
      const std::size_t split = length / 3;
      const std::uint16_t first = lzh::UpdateCrc16(0x1234, data.data() + start, split);
      ASSERT_EQ(lzh::UpdateCrc16(first, data.data() + start + split, length - split), expected) << start << " " << length;
    }
}

// Lengths never exceed the limit and the code stays complete (Kraft sum exactly one).
TEST(Huffman, LimitsLengthsAndKeepsTheCodeComplete) {
  std::vector<std::uint32_t> freq(40);
  std::uint32_t a = 1, b = 1;
  for (auto& f : freq) {
    f = a;
    std::uint32_t t = a + b;
    a = b;
    b = t > 100000000 ? 100000000 : t;
  }
  std::vector<std::uint8_t> lengths(freq.size());
  ASSERT_EQ(lzh::BuildCodeLengths(freq.data(), static_cast<int>(freq.size()), 16, lengths.data()), 40);
  std::uint64_t kraft = 0;
  for (auto len : lengths) {
    ASSERT_GE(len, 1);
    ASSERT_LE(len, 16);
    kraft += std::uint64_t{1} << (16 - len);
  }
  EXPECT_EQ(kraft, 65536u);
  // More frequent symbols never get longer codes.
  for (std::size_t i = 1; i < lengths.size(); ++i) EXPECT_LE(lengths[i], lengths[i - 1]);
}

struct RoundTripCase {
  const char* name;
  Bytes input;
  std::size_t chunk;
};

// Every kind of input comes back byte for byte, fed in any chunk size, and the decoder never
// reads past the packed data.
TEST(Lh5Coder, RoundTripsEveryKindOfInput) {
  Bytes text;
  for (int i = 0; i < 60000; ++i) {
    std::string line = "line " + std::to_string(i) + " of " + std::to_string(i % 97) + "\n";
    text.insert(text.end(), line.begin(), line.end());
  }
  Bytes farRepeat = Random(8191, 3);  // the second copy sits exactly at the largest distance
  Bytes repeatedBlock = farRepeat;
  repeatedBlock.insert(repeatedBlock.end(), farRepeat.begin(), farRepeat.end());
  Bytes beyondWindow = Random(9000, 4);  // repeats only further away than the window
  beyondWindow.insert(beyondWindow.end(), beyondWindow.begin(), beyondWindow.end());
  const std::vector<RoundTripCase> cases = {
      {"one byte", {'x'}, 1},
      {"two distinct bytes", {0, 255}, 1},
      {"random 1 MiB", Random(1 << 20, 1), 100000},
      {"random in 1-byte chunks", Random(20000, 2), 1},
      {"run of 3 MiB", Bytes(3 << 20, 'a'), 65536},
      {"text 2 MB (several blocks)", text, 4096},
      {"copy at distance 8191", repeatedBlock, 1000},
      {"repeat beyond the window", beyondWindow, 333},
      {"Fibonacci frequencies", FibonacciBytes(), 100000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes packed = Encode(c.input, c.chunk);
    Bytes out;
    bool within = false;
    ASSERT_EQ(Decode(packed, c.input.size(), out, &within), lzh::DecodeStatus::kOk);
    EXPECT_TRUE(out == c.input);
    EXPECT_TRUE(within);
  }
}

TEST(Lh5Coder, CompressesRepetitionAndBarelyGrowsNoise) {
  EXPECT_LT(Encode(Bytes(1 << 20, 'z')).size(), 1000u);
  Bytes noise = Random(1 << 20, 9);
  EXPECT_LT(Encode(noise).size(), noise.size() + noise.size() / 50);
}

// Damaged streams end with an error or a CRC mismatch, never a crash or an overrun (the
// sanitizers watch this).
TEST(Lh5Decoder, SurvivesDamagedStreams) {
  Bytes text;
  for (int i = 0; i < 5000; ++i) text.push_back(static_cast<std::uint8_t>("abcabcabd"[i % 9] + i % 5));
  const Bytes packed = Encode(text);
  const std::uint16_t crc = lzh::UpdateCrc16(0, text.data(), text.size());
  std::mt19937 rng(7);
  int detected = 0;
  for (int trial = 0; trial < 300; ++trial) {
    Bytes damaged = packed;
    if (trial % 3 == 0) {
      damaged.resize(rng() % (damaged.size() - 2));
    } else {
      // The last byte may be end padding only, so damage stays before it.
      for (int k = 0; k <= trial % 4; ++k)
        damaged[rng() % (damaged.size() - 2)] ^= static_cast<std::uint8_t>(1 + rng() % 255);
    }
    Bytes out;
    bool within = true;
    lzh::DecodeStatus status = Decode(damaged, text.size(), out, &within);
    if (status != lzh::DecodeStatus::kOk || !within || lzh::UpdateCrc16(0, out.data(), out.size()) != crc) ++detected;
  }
  EXPECT_EQ(detected, 300);
}

// A reference to before the first byte is refused instead of reading an undefined window.
TEST(Lh5Decoder, RefusesAReferenceBeforeTheStart) {
  // Block of one token: c single symbol 256 (length 3), p single symbol 0 (distance 1), at the
  // very start of the file.
  struct Bits {
    Bytes bytes;
    int used = 0;
    void Put(int n, std::uint32_t v) {
      for (int i = n - 1; i >= 0; --i) {
        if (used % 8 == 0) bytes.push_back(0);
        if ((v >> i) & 1) bytes.back() |= static_cast<std::uint8_t>(0x80 >> (used % 8));
        ++used;
      }
    }
  } bits;
  bits.Put(16, 1);
  bits.Put(5, 0), bits.Put(5, 0);
  bits.Put(9, 0), bits.Put(9, 256);
  bits.Put(4, 0), bits.Put(4, 0);
  bits.Put(8, 0);
  Bytes out;
  EXPECT_EQ(Decode(bits.bytes, 3, out), lzh::DecodeStatus::kCorrupt);
}

}  // namespace
