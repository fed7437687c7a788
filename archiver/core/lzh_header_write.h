// Level-2 LZH entry headers: the writer (OS 'M', CRC, name, directory, attributes, FILETIMEs,
// 64-bit sizes when needed, comment).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lzh_header.h"

namespace lzh {

struct FileTimes {
  std::uint64_t creation = 0, lastWrite = 0, lastAccess = 0;  // FILETIME values
};

struct EntryMeta {
  Method method = Method::kStored;  // kStored, kLh5 or kDirectory
  std::uint64_t packedSize = 0;
  std::uint64_t originalSize = 0;
  std::uint16_t dataCrc = 0;
  std::uint32_t unixTime = 0;
  // Stored path components, bytes in the ANSI code page (a directory entry: all of its path).
  std::vector<std::string> path;
  std::optional<std::uint16_t> attributes;
  std::optional<FileTimes> times;
  // Writes the 64-bit size field even for small sizes, so that a header written before the data
  // has the same length as the final one.
  bool largeSizes = false;
  std::string comment;  // empty: none
};

// Serialises `meta` as a complete header. False when a field does not fit a level-2 header
// (an empty path component or one holding 0xFF, a component longer than one extended header may
// be, a total over 65535 bytes).
bool BuildLevel2Header(const EntryMeta& meta, std::vector<std::uint8_t>& out);

}  // namespace lzh
