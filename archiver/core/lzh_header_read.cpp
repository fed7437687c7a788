/*
 * Reads level-2 headers and converts their times. ReadNextHeader takes the size from a header's
 * first two bytes, reads the rest into the caller's buffer and passes it to ParseLevel2Header,
 * which fills HeaderInfo. The directory, name and comment pointers in HeaderInfo point into that
 * buffer, so they are valid only until the buffer is reused for the next header. Sizes are checked
 * against the buffer and the bytes available before they are used.
 */
#include "lzh_header.h"

#include "crc16.h"

namespace lzh {
namespace {

// Little-endian, built byte by byte so that p needs no alignment: 34 12 gives 0x1234.
std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Get32(const std::uint8_t* p) { return Get16(p) | (std::uint32_t{Get16(p + 2)} << 16); }
std::uint64_t Get64(const std::uint8_t* p) { return Get32(p) | (std::uint64_t{Get32(p + 4)} << 32); }

// The method bytes are compared one at a time on purpose: a literal method string in this code
// would end up in the self-extracting program, where archive scanners would take it for the
// archive's first header.
Method MethodOf(const std::uint8_t* m) {
  if (m[0] != '-' || m[1] != 'l' || m[2] != 'h' || m[4] != '-') return Method::kOther;
  switch (m[3]) {
    case '0': return Method::kStored;
    case '5': return Method::kLh5;
    case 'd': return Method::kDirectory;
    // Such a header can still parse as kOk; the copy and the listing turn kOther into kUnsupported
    // themselves.
    default: return Method::kOther;
  }
}

bool ReadExactly(ReadFn read, void* context, std::uint8_t* buffer, std::size_t size) {
  while (size > 0) {
    std::size_t got = read(context, buffer, size);
    // Short reads are continued; a count above the request would wrap size below zero, so it
    // counts as failure.
    if (got == 0 || got > size) return false;
    buffer += got;
    size -= got;
  }
  return true;
}

constexpr std::size_t kBaseSize = 26;  // fixed part up to and including the first ext size

// Beyond this no file offset reaches (file positions are signed 64-bit).
constexpr std::uint64_t kMaxEntrySize = 0x7FFFFFFFFFFFFFFFull;

}  // namespace

bool LooksLikeLevel2Header(const std::uint8_t* h, std::size_t available) {
  if (available < kBaseSize) return false;
  std::size_t size = Get16(h);
  return size >= kBaseSize && h[2] == '-' && h[3] == 'l' && h[6] == '-' && MethodOf(h + 2) != Method::kOther &&
         h[19] == 0x20 && h[20] == 2;
}

HeaderStatus ParseLevel2Header(const std::uint8_t* h, std::size_t size, HeaderInfo& info) {
  if (size < kBaseSize || Get16(h) != size) return HeaderStatus::kBroken;
  if (h[20] != 2) return HeaderStatus::kNotLevel2;
  for (int i = 0; i < 5; ++i) info.methodId[i] = h[2 + i];
  info.method = MethodOf(h + 2);
  info.packedSize = Get32(h + 7);
  info.originalSize = Get32(h + 11);
  info.unixTime = Get32(h + 15);
  info.dataCrc = Get16(h + 21);
  info.headerSize = size;
  // Callers reuse one HeaderInfo for many entries, so optional fields are reset here or they would
  // keep the previous entry's values.
  info.directory = info.name = info.comment = nullptr;
  info.directorySize = info.nameSize = info.commentSize = 0;
  info.hasAttributes = info.hasFileTimes = false;
  info.attributes = 0;
  info.creationTime = info.lastWriteTime = info.lastAccessTime = 0;

  std::size_t crcOffset = 0;
  std::size_t pos = 26;
  // Each extension is a type byte, a body and the two-byte size of the next one, zero ending the
  // chain. With size 5 at offset 26, the body is bytes 27 and 28, the next size is at 29, and the
  // next extension starts at 31.
  std::size_t extSize = Get16(h + 24);
  while (extSize != 0) {
    // Below 3 the body size would wrap around; past the end the reads would leave the header.
    if (extSize < 3 || pos + extSize > size) return HeaderStatus::kBroken;
    const std::uint8_t* body = h + pos + 1;
    const std::size_t bodySize = extSize - 3;
    switch (h[pos]) {
      case 0x00:
        if (bodySize < 2) return HeaderStatus::kBroken;
        // Extensions start at 26 or later, so a crcOffset of zero can mean that none was found.
        crcOffset = pos + 1;
        break;
      case 0x01:
        info.name = body;
        info.nameSize = bodySize;
        break;
      case 0x02:
        info.directory = body;
        info.directorySize = bodySize;
        break;
      case 0x3F:
        info.comment = body;
        info.commentSize = bodySize;
        break;
      case 0x40:
        if (bodySize < 2) return HeaderStatus::kBroken;
        info.hasAttributes = true;
        info.attributes = Get16(body);
        break;
      case 0x41:
        if (bodySize < 24) return HeaderStatus::kBroken;
        info.hasFileTimes = true;
        info.creationTime = Get64(body);
        info.lastWriteTime = Get64(body + 8);
        info.lastAccessTime = Get64(body + 16);
        break;
      case 0x42:
        if (bodySize < 16) return HeaderStatus::kBroken;
        // These 64-bit sizes replace the 32-bit ones from the fixed part.
        info.packedSize = Get64(body);
        info.originalSize = Get64(body + 8);
        break;
      default:
        break;  // other types carry nothing we restore
    }
    pos += extSize;
    extSize = Get16(h + pos - 2);
  }
  // A size such as 256 is stored as 00 01, and ReadNextHeader would take that leading zero for the
  // end marker; one pad byte makes it 257.
  if (pos != size && pos + 1 != size) return HeaderStatus::kBroken;  // at most one pad byte
  // The header CRC is mandatory here: it is what tells a damaged archive from a good one.
  if (crcOffset == 0) return HeaderStatus::kBroken;
  // The CRC covers the whole header, pad byte included, with its own two bytes counted as zero.
  const std::uint8_t zero[2] = {0, 0};
  std::uint16_t crc = UpdateCrc16(0, h, crcOffset);
  crc = UpdateCrc16(crc, zero, 2);
  crc = UpdateCrc16(crc, h + crcOffset + 2, size - crcOffset - 2);
  if (crc != Get16(h + crcOffset)) return HeaderStatus::kBadCrc;
  if (info.packedSize > kMaxEntrySize || info.originalSize > kMaxEntrySize) return HeaderStatus::kBroken;
  // 0xFF separates directories: in a file name it would split the name into folders.
  if (info.nameSize > 0 && !IsStorableComponent(info.name, info.nameSize)) return HeaderStatus::kBroken;
  if (info.method == Method::kStored && info.packedSize != info.originalSize) return HeaderStatus::kBroken;
  if (info.method == Method::kDirectory && info.packedSize != 0) return HeaderStatus::kBroken;
  return HeaderStatus::kOk;
}

bool IsStorableComponent(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return false;
  for (std::size_t i = 0; i < size; ++i)
    if (bytes[i] == 0xFF) return false;
  return true;
}

HeaderStatus ReadNextHeader(ReadFn read, void* context, std::uint8_t* buffer, HeaderInfo& info,
                            std::uint64_t available) {
  // Returns with the buffer untouched, so a caller that preset its first byte to 0xFF can tell end
  // of file from a real zero marker.
  if (available == 0) return HeaderStatus::kEnd;
  std::size_t got = read(context, buffer, 1);
  if (got == 0 || buffer[0] == 0) return HeaderStatus::kEnd;
  if (!ReadExactly(read, context, buffer + 1, 1)) return HeaderStatus::kBroken;
  const std::size_t size = Get16(buffer);
  if (size < kBaseSize || size > available) return HeaderStatus::kBroken;
  if (!ReadExactly(read, context, buffer + 2, size - 2)) return HeaderStatus::kBroken;
  HeaderStatus status = ParseLevel2Header(buffer, size, info);
  // Size is at most available here, so the subtraction cannot wrap, while adding a huge packedSize
  // to size could.
  if (status == HeaderStatus::kOk && info.packedSize > available - size) return HeaderStatus::kBroken;
  return status;
}

namespace {
constexpr std::uint64_t kUnixEpochAsFileTime = 116444736000000000ull;
constexpr std::uint64_t kTicksPerSecond = 10000000ull;
}  // namespace

std::uint32_t UnixTimeFromFileTime(std::uint64_t fileTime) {
  if (fileTime <= kUnixEpochAsFileTime) return 0;
  // Fractions of a second are dropped, so converting back may give a slightly earlier time.
  std::uint64_t seconds = (fileTime - kUnixEpochAsFileTime) / kTicksPerSecond;
  return seconds > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(seconds);
}

std::uint64_t FileTimeFromUnixTime(std::uint32_t unixTime) {
  return kUnixEpochAsFileTime + std::uint64_t{unixTime} * kTicksPerSecond;
}

}  // namespace lzh
