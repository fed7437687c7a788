#include "lzh_fixup.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "crc16.h"
#include "lh5_decoder.h"

namespace fuzzlzh {
namespace {

std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Get32(const std::uint8_t* p) { return Get16(p) | (std::uint32_t{Get16(p + 2)} << 16); }
std::uint64_t Get64(const std::uint8_t* p) { return Get32(p) | (std::uint64_t{Get32(p + 4)} << 32); }
void Put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

// Decoding just to learn a CRC is bounded, so one mutation never takes long.
constexpr std::uint64_t kMaxDecoded = 1 << 20;

struct Span {
  const std::uint8_t* data;
  std::size_t left;
  static std::size_t Read(void* context, std::uint8_t* buffer, std::size_t size) {
    auto* self = static_cast<Span*>(context);
    size = std::min(size, self->left);
    std::memcpy(buffer, self->data, size);
    self->data += size;
    self->left -= size;
    return size;
  }
};

bool DataCrc(const std::uint8_t* method, const std::uint8_t* data, std::uint64_t packed, std::uint64_t original,
             std::uint16_t& crc) {
  crc = 0;
  if (std::memcmp(method, "-lh0-", 5) == 0) {
    if (packed != original) return false;
    crc = lzh::UpdateCrc16(0, data, static_cast<std::size_t>(packed));
    return true;
  }
  if (std::memcmp(method, "-lh5-", 5) != 0 || original > kMaxDecoded) return false;
  static auto* decoder = new lzh::Lh5Decoder;
  Span span{data, static_cast<std::size_t>(packed)};
  decoder->Start(&Span::Read, &span, packed);
  std::vector<std::uint8_t> out(4096);
  for (std::uint64_t left = original; left > 0;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, out.size()));
    if (decoder->Decode(out.data(), n) != lzh::DecodeStatus::kOk) return false;
    crc = lzh::UpdateCrc16(crc, out.data(), n);
    left -= n;
  }
  return true;
}

}  // namespace

void FixChecksums(std::uint8_t* data, std::size_t size) {
  std::size_t pos = 0;
  while (pos + 26 <= size && data[pos] != 0) {
    std::uint8_t* h = data + pos;
    const std::size_t headerSize = Get16(h);
    if (headerSize < 26 || headerSize > size - pos || h[20] != 2) return;
    std::uint64_t packed = Get32(h + 7), original = Get32(h + 11);
    std::size_t crcOffset = 0;
    std::size_t at = 26, ext = Get16(h + 24);
    while (ext != 0) {
      if (ext < 3 || at + ext > headerSize) return;
      if (h[at] == 0x00 && ext >= 5) crcOffset = at + 1;
      if (h[at] == 0x42 && ext >= 19) {
        packed = Get64(h + at + 1);
        original = Get64(h + at + 9);
      }
      at += ext;
      ext = Get16(h + at - 2);
    }
    const std::size_t dataStart = pos + headerSize;
    const bool dataInside = packed <= size - dataStart;
    std::uint16_t crc;
    if (dataInside && DataCrc(h + 2, data + dataStart, packed, original, crc)) Put16(h + 21, crc);
    if (crcOffset != 0) {
      Put16(h + crcOffset, 0);
      Put16(h + crcOffset, lzh::UpdateCrc16(0, h, headerSize));
    }
    if (!dataInside) return;
    pos = dataStart + static_cast<std::size_t>(packed);
  }
}

}  // namespace fuzzlzh
