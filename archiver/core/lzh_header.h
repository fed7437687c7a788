// Level-2 LZH entry headers: the reader. Written without the C++ library because the
// self-extracting program links it; the writer lives in lzh_header_write.h.
#pragma once
#include <cstddef>
#include <cstdint>

#include "lh5_decoder.h"

namespace lzh {

enum class Method { kStored, kLh5, kDirectory, kOther };

// Largest level-2 header: its size field is 16 bits.
inline constexpr std::size_t kMaxHeaderSize = 65535;

// What one header says. Pointers point into the caller's header buffer.
struct HeaderInfo {
  Method method;
  std::uint8_t methodId[5];
  std::uint64_t packedSize;
  std::uint64_t originalSize;
  std::uint32_t unixTime;
  std::uint16_t dataCrc;
  std::size_t headerSize;  // whole header including the pad byte
  const std::uint8_t* directory;  // 0xFF-separated components, or null
  std::size_t directorySize;
  const std::uint8_t* name;  // the file name, or null
  std::size_t nameSize;
  const std::uint8_t* comment;  // or null
  std::size_t commentSize;
  bool hasAttributes;
  std::uint16_t attributes;
  bool hasFileTimes;
  std::uint64_t creationTime, lastWriteTime, lastAccessTime;  // FILETIME values
};

enum class HeaderStatus {
  kOk,
  kEnd,          // end marker, or end of file where the next header would start
  kBroken,       // truncated or inconsistent header
  kBadCrc,       // header CRC mismatch
  kNotLevel2,    // a header of another level: not written by us, not supported
};

// Checks and decodes one complete header of `size` bytes (as its first two bytes announce).
// A file name holding 0xFF (the directory separator) and sizes no file position can reach are
// damage: kBroken.
HeaderStatus ParseLevel2Header(const std::uint8_t* header, std::size_t size, HeaderInfo& info);

// What a source holds when its size is not known; the caller then relies on short reads.
inline constexpr std::uint64_t kUnknownAvailable = ~std::uint64_t{0};

// Reads the next header from a source into `buffer` (kMaxHeaderSize + 1 bytes) and parses it.
// `available` is how many bytes the source holds from the header's first byte on: a header or
// packed data that would reach past them is kBroken, so a crafted size can never send a reader
// outside the file or back to an earlier position.
HeaderStatus ReadNextHeader(ReadFn read, void* context, std::uint8_t* buffer, HeaderInfo& info,
                            std::uint64_t available);

// True when a path component can be stored in a level-2 header: not empty and free of 0xFF,
// which readers take for a directory separator.
bool IsStorableComponent(const std::uint8_t* bytes, std::size_t size);

// True when bytes 0..20 at `header` look like the start of a level-2 header (method -lh?-,
// level 2, byte 19 = 0x20). Used to find the archive inside a self-extracting program.
bool LooksLikeLevel2Header(const std::uint8_t* header, std::size_t available);

// Calls visit(bytes, size) for each path component: the 0xFF-separated directory components (empty
// ones skipped: some writers lead with a separator), then the name when there is one. Components
// are raw code-page bytes; in a double-byte code page a trail byte may equal '\', so paths are
// never joined and re-split as bytes. Stops early and returns false when visit does.
template <typename Visit>
bool ForEachPathComponent(const HeaderInfo& info, Visit visit) {
  std::size_t start = 0;
  for (std::size_t i = 0; i <= info.directorySize; ++i) {
    if (i == info.directorySize || info.directory[i] == 0xFF) {
      if (i > start && !visit(info.directory + start, i - start)) return false;
      start = i + 1;
    }
  }
  if (info.nameSize > 0 && !visit(info.name, info.nameSize)) return false;
  return true;
}

// FILETIME (100 ns since 1601, UTC) to the 32-bit Unix time of a level-2 header, clamped.
std::uint32_t UnixTimeFromFileTime(std::uint64_t fileTime);
std::uint64_t FileTimeFromUnixTime(std::uint32_t unixTime);

}  // namespace lzh
