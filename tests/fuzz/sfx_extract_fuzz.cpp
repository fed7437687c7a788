// The self-extractor's own walk through its archive (archiver/sfx/sfx_walk.h: the loop, the size
// checks, the chunked decoding with its CRC check and the writer's buffer protocol), run on any
// bytes with a memory input and output. The last input byte picks faults: a read that fails
// after some bytes, a write that fails at some chunk. Rules:
// - the walk ends, and each entry's header starts after the previous entry's header;
// - a file's bytes reach the output in claimed buffers, one chunk at a time, never more than the
//   header's original size; a file reported whole got exactly that many bytes with the right CRC
//   (checked by a CRC of our own);
// - every result is drained: nothing is in flight when a file's result is known;
// - a failed write is reported as one, never as a whole file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "archiver/sfx/sfx_walk.h"
#include "fuzz_check.h"

namespace {

// Entries that claim more are walked over, not decoded: a few input bytes may claim gigabytes.
constexpr std::uint64_t kMaxDecoded = 4u << 20;

struct MemoryInput {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos;
  std::size_t failAfter;  // reads fail once this many bytes were read in all
  std::size_t read;
  bool failed;

  static std::size_t Read(void* context, std::uint8_t* buffer, std::size_t n) {
    auto* self = static_cast<MemoryInput*>(context);
    if (self->read >= self->failAfter) {
      self->failed = true;
      return 0;
    }
    if (n > self->size - self->pos) n = self->size - self->pos;
    if (n > self->failAfter - self->read) n = self->failAfter - self->read;
    std::memcpy(buffer, self->data + self->pos, n);
    self->pos += n;
    self->read += n;
    return n;
  }
  bool Seek(std::uint64_t to) {
    if (to > size) return false;
    pos = static_cast<std::size_t>(to);
    return true;
  }
  bool Tell(std::uint64_t& at) {
    at = pos;
    return true;
  }
  std::uint64_t Size() const { return size; }
  bool Failed() const { return failed; }
};

std::uint16_t PlainCrc16(std::uint16_t crc, const std::uint8_t* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

// Two buffers taken in turn, as the writer thread's slots.
struct MemoryOutput {
  std::uint8_t (*slots)[sfx::kChunk];
  int next = 0;
  bool claimed = false;
  bool drained = true;
  int failAtChunk;  // -1: never
  int chunks = 0;
  std::uint64_t bytes = 0;
  std::uint16_t crc = 0;

  // A claimed buffer may go unused (the data ended in a fault): the next claim gets it again.
  std::uint8_t* Claim() {
    claimed = true;
    return slots[next];
  }
  bool Submit(const std::uint8_t* p, std::uint32_t n) {
    FUZZ_REQUIRE(claimed && p == slots[next] && n > 0 && n <= sfx::kChunk);
    claimed = false;
    next ^= 1;
    drained = false;
    if (chunks++ == failAtChunk) return false;
    bytes += n;
    crc = PlainCrc16(crc, p, n);
    return true;
  }
  bool Drain() {
    drained = true;
    return failAtChunk < 0 || chunks <= failAtChunk;
  }
  void Done(std::uint32_t) {}
};

struct Checker {
  MemoryInput& in;
  lzh::Lh5Decoder& decoder;
  std::uint8_t (*slots)[sfx::kChunk];
  int failAtChunk;
  std::uint64_t lastHeaderEnd = 0;
  int entries = 0;

  int Stopped(sfx::Step step) {
    FUZZ_REQUIRE(step != sfx::Step::kEntry && step != sfx::Step::kEnd);
    return 1;
  }
  int Entry(const lzh::HeaderInfo& info) {
    FUZZ_REQUIRE(in.pos > lastHeaderEnd || entries == 0);
    FUZZ_REQUIRE(in.pos <= in.size);
    lastHeaderEnd = in.pos;
    ++entries;
    if (info.method == lzh::Method::kDirectory || info.originalSize > kMaxDecoded) return 0;
    MemoryOutput out{slots, 0, false, true, failAtChunk, 0, 0, 0};
    const sfx::DataResult result = sfx::DecodeData(in, decoder, info, out);
    FUZZ_REQUIRE(out.drained);
    FUZZ_REQUIRE(out.bytes <= info.originalSize);
    if (result == sfx::DataResult::kOk) {
      FUZZ_REQUIRE(out.bytes == info.originalSize);
      FUZZ_REQUIRE(out.crc == info.dataCrc);
      FUZZ_REQUIRE(failAtChunk < 0 || out.chunks <= failAtChunk);
    }
    if (failAtChunk >= 0 && out.chunks > failAtChunk) FUZZ_REQUIRE(result == sfx::DataResult::kWriteFailed);
    return result == sfx::DataResult::kOk ? 0 : 2;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The last byte picks the faults, so a whole archive (ending in its 0 end marker) runs without.
  if (size < 1) return 0;
  const std::uint8_t faults = data[--size];
  static auto* decoder = new lzh::Lh5Decoder;
  static auto* slots = new std::uint8_t[2][sfx::kChunk];
  static auto* header = new std::uint8_t[lzh::kMaxHeaderSize + 1];
  // Low bits: a read fault after 1/16 .. 15/16 of the input (0: none); high bits: a write fault
  // at chunk 0 .. 6 (0: none).
  const std::size_t failAfter = (faults & 15) == 0 ? SIZE_MAX : size * (faults & 15) / 16;
  const int failAtChunk = ((faults >> 4) & 7) - 1;
  MemoryInput in{data, size, 0, failAfter, 0, false};
  Checker checker{in, *decoder, slots, failAtChunk};
  const int result = sfx::Walk(in, header, checker);
  FUZZ_REQUIRE(result >= 0 && result <= 2);
  FUZZ_REQUIRE(static_cast<std::size_t>(checker.entries) <= size);  // each entry takes bytes of its own
  return 0;
}
