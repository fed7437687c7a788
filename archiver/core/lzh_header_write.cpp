#include "lzh_header_write.h"

#include "crc16.h"

namespace lzh {
namespace {

// One reader refuses extended headers over 4096 bytes.
constexpr std::size_t kMaxExtendedHeader = 4096;

void Put16(std::vector<std::uint8_t>& v, std::uint32_t x) {
  v.push_back(static_cast<std::uint8_t>(x));
  v.push_back(static_cast<std::uint8_t>(x >> 8));
}
void Put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}
void Put64(std::vector<std::uint8_t>& v, std::uint64_t x) {
  Put32(v, static_cast<std::uint32_t>(x));
  Put32(v, static_cast<std::uint32_t>(x >> 32));
}

const char* MethodText(Method method) {
  switch (method) {
    case Method::kLh5: return "-lh5-";
    case Method::kDirectory: return "-lhd-";
    default: return "-lh0-";
  }
}

}  // namespace

bool BuildLevel2Header(const EntryMeta& meta, std::vector<std::uint8_t>& out) {
  // The directory part goes to type 0x02 with 0xFF after every component (readers disagree on
  // '\'); the last component is the name in 0x01, empty for a directory entry.
  std::string directory, name;
  {
    std::vector<std::string> parts = meta.path;
    if (parts.empty()) return false;
    for (const auto& part : parts)
      if (!IsStorableComponent(reinterpret_cast<const std::uint8_t*>(part.data()), part.size())) return false;
    if (meta.method != Method::kDirectory) {
      name = parts.back();
      parts.pop_back();
    }
    for (const auto& part : parts) directory += part + '\xFF';
  }

  const bool large = meta.largeSizes || meta.packedSize > 0xFFFFFFFFull || meta.originalSize > 0xFFFFFFFFull;
  std::vector<std::uint8_t> h;
  h.reserve(128 + meta.path.size() + meta.comment.size());
  Put16(h, 0);  // total size, set below
  for (const char* m = MethodText(meta.method); *m; ++m) h.push_back(static_cast<std::uint8_t>(*m));
  Put32(h, static_cast<std::uint32_t>(meta.packedSize));
  Put32(h, static_cast<std::uint32_t>(meta.originalSize));
  Put32(h, meta.unixTime);
  h.push_back(0x20);  // must stay 0x20: SFX scanners check it
  h.push_back(2);     // level
  Put16(h, meta.dataCrc);
  h.push_back('M');

  std::size_t sizeFieldAt = h.size();  // the "size of next ext header" field to fill in
  Put16(h, 0);
  bool ok = true;
  auto addExt = [&](std::uint8_t type, const std::vector<std::uint8_t>& body) {
    const std::size_t size = body.size() + 3;
    if (size > kMaxExtendedHeader) ok = false;
    h[sizeFieldAt] = static_cast<std::uint8_t>(size);
    h[sizeFieldAt + 1] = static_cast<std::uint8_t>(size >> 8);
    h.push_back(type);
    h.insert(h.end(), body.begin(), body.end());
    sizeFieldAt = h.size();
    Put16(h, 0);
  };
  std::size_t crcAt = 0;
  {
    crcAt = h.size() + 1;
    addExt(0x00, {0, 0});
  }
  addExt(0x01, std::vector<std::uint8_t>(name.begin(), name.end()));
  if (!directory.empty()) addExt(0x02, std::vector<std::uint8_t>(directory.begin(), directory.end()));
  if (!meta.comment.empty()) addExt(0x3F, std::vector<std::uint8_t>(meta.comment.begin(), meta.comment.end()));
  if (meta.attributes) {
    std::vector<std::uint8_t> body;
    Put16(body, *meta.attributes);
    addExt(0x40, body);
  }
  if (meta.times) {
    std::vector<std::uint8_t> body;
    Put64(body, meta.times->creation);
    Put64(body, meta.times->lastWrite);
    Put64(body, meta.times->lastAccess);
    addExt(0x41, body);
  }
  if (large) {
    std::vector<std::uint8_t> body;
    Put64(body, meta.packedSize);
    Put64(body, meta.originalSize);
    addExt(0x42, body);
  }
  // A total whose low byte is 0 would start with a 0 byte, which readers take for the end marker.
  if ((h.size() & 0xFF) == 0) h.push_back(0);
  if (!ok || h.size() > kMaxHeaderSize) return false;
  h[0] = static_cast<std::uint8_t>(h.size());
  h[1] = static_cast<std::uint8_t>(h.size() >> 8);
  const std::uint16_t crc = UpdateCrc16(0, h.data(), h.size());
  h[crcAt] = static_cast<std::uint8_t>(crc);
  h[crcAt + 1] = static_cast<std::uint8_t>(crc >> 8);
  out = std::move(h);
  return true;
}

}  // namespace lzh
