// The writer against the reader: whatever bytes and names go in, an archive that the update
// writes either holds them exactly (decoded with verification) or was refused for the reason the
// names give. Also the -lh5- coder alone: encode-then-decode returns the input, fed in any chunks.
//
// Input: two flag bytes, stored path (components separated by '/', ended by a NUL byte), content.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "crc16.h"
#include "fuzz_check.h"
#include "lh5_decoder.h"
#include "lh5_encoder.h"
#include "lzh_archive.h"
#include "lzh_header.h"
#include "lzh_memory.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using fuzzlzh::MemorySource;

class VectorSink final : public lzh::ByteSink {
 public:
  Bytes bytes;
  bool Write(const std::uint8_t* data, std::size_t size) override {
    bytes.insert(bytes.end(), data, data + size);
    return true;
  }
};

struct OneFile final : lzh::SourceOpener {
  const Bytes* content;
  std::unique_ptr<lzh::RewindableSource> Open(const lzh::SourceItem&) override {
    return std::make_unique<MemorySource>(content->data(), content->size());
  }
};

Bytes Decode(const Bytes& packed, std::uint64_t original) {
  MemorySource source(packed.data(), packed.size());
  auto decoder = std::make_unique<lzh::Lh5Decoder>();
  decoder->Start(&MemorySource::ReadFn, &source, packed.size());
  Bytes out(original);
  if (original > 0) FUZZ_REQUIRE(decoder->Decode(out.data(), out.size()) == lzh::DecodeStatus::kOk);
  FUZZ_REQUIRE(decoder->FinishedCleanly());
  return out;
}

struct Entry {
  lzh::PathComponents path;
  lzh::Method method;
  Bytes content;
};

// Reads back every entry of an archive that must be sound.
std::vector<Entry> ReadAll(const Bytes& archive) {
  std::vector<Entry> entries;
  MemorySource source(archive.data(), archive.size());
  Bytes header(lzh::kMaxHeaderSize + 1);
  for (;;) {
    lzh::HeaderInfo info;
    const auto status = lzh::ReadNextHeader(&MemorySource::ReadFn, &source, header.data(), info, source.Available());
    if (status == lzh::HeaderStatus::kEnd) break;
    FUZZ_REQUIRE(status == lzh::HeaderStatus::kOk);
    Bytes packed(info.packedSize);
    FUZZ_REQUIRE(source.Read(packed.data(), packed.size()) == packed.size());
    Entry entry{lzh::EntryPath(info), info.method, {}};
    if (info.method == lzh::Method::kLh5) {
      entry.content = Decode(packed, info.originalSize);
      FUZZ_REQUIRE(info.packedSize < info.originalSize);  // kept compressed only when it pays
    } else if (info.method == lzh::Method::kDirectory) {
      FUZZ_REQUIRE(info.packedSize == 0 && info.originalSize == 0);
    } else {
      FUZZ_REQUIRE(info.method == lzh::Method::kStored);
      entry.content = packed;
    }
    FUZZ_REQUIRE(lzh::UpdateCrc16(0, entry.content.data(), entry.content.size()) == info.dataCrc);
    entries.push_back(std::move(entry));
  }
  FUZZ_REQUIRE(source.Available() == 0);  // the end marker is the last byte
  return entries;
}

// A path (with the comment) too long for a level-2 header: the extended headers hold at most 4 KiB
// each, so only names near that are refused.
bool TooLong(const lzh::PathComponents& path, const std::string& comment) {
  std::size_t total = 0;
  for (const auto& p : path) total += p.size() + 1;
  return total + comment.size() > 1000;
}

bool Storable(const lzh::PathComponents& path) {
  if (path.empty()) return false;
  for (const auto& part : path)
    if (part.empty() || part.find('\xFF') != std::string::npos) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t flags = data[0];
  const bool folder = data[1] & 1;
  const bool claimsLarge = data[1] & 2;   // the listing said over 4 GiB; the file shrank since
  const int repeat = 1 << ((data[1] >> 2) & 3);
  const std::uint8_t* end = data + size;
  const std::uint8_t* nul = std::find(data + 2, end, 0);
  lzh::PathComponents path;
  std::string part;
  for (const std::uint8_t* p = data + 2; p < nul; ++p) {
    if (*p == '/') {
      path.push_back(part);
      part.clear();
    } else {
      part.push_back(static_cast<char>(*p));
    }
  }
  path.push_back(part);
  const Bytes content(nul == end ? end : nul + 1, end);

  // The coder: chunked encode, then decode; repeated content reaches past the window.
  {
    Bytes input;
    for (int i = 0; i < (content.size() <= 16384 ? repeat : 1); ++i) input.insert(input.end(), content.begin(), content.end());
    VectorSink packed;
    lzh::Lh5Encoder encoder(packed);
    const std::size_t chunk = 1 + (flags & 0x3F) * 97;
    for (std::size_t i = 0; i < input.size(); i += chunk)
      FUZZ_REQUIRE(encoder.Write(input.data() + i, std::min(chunk, input.size() - i)));
    FUZZ_REQUIRE(encoder.Finish());
    FUZZ_REQUIRE(encoder.PackedSize() == packed.bytes.size());
    FUZZ_REQUIRE(Decode(packed.bytes, input.size()) == input);
  }

  // Header times: whole seconds survive the trip through FILETIME; outside the 32-bit range they
  // are clamped.
  std::uint32_t seconds = 0;
  for (std::size_t i = 0; i < 4 && i < content.size(); ++i) seconds = seconds << 8 | content[i];
  const std::uint64_t fileTime = lzh::FileTimeFromUnixTime(seconds);
  FUZZ_REQUIRE(lzh::UnixTimeFromFileTime(fileTime) == seconds);
  FUZZ_REQUIRE(lzh::UnixTimeFromFileTime(fileTime + 9999999) == seconds);
  FUZZ_REQUIRE(lzh::UnixTimeFromFileTime(fileTime % lzh::FileTimeFromUnixTime(0)) == 0);
  FUZZ_REQUIRE(lzh::UnixTimeFromFileTime(fileTime + (std::uint64_t{1} << 56)) == 0xFFFFFFFFu);

  // The archive update: optionally over an archive holding another entry and one of the same name.
  lzh::SourceItem item;
  item.storedPath = path;
  item.isDirectory = folder;
  item.size = content.size() + (claimsLarge ? 5ull << 30 : 0);
  item.attributes = folder ? 0x10 : 0x20;
  item.times.lastWrite = lzh::FileTimeFromUnixTime(static_cast<std::uint32_t>(size * 2654435761u));
  OneFile opener;
  opener.content = &content;
  const std::string comment = (flags & 0x40) ? "C:\\VARNEL\\" : "";
  auto same = [](const lzh::PathComponents& a, const lzh::PathComponents& b) { return a == b; };
  Bytes existing;
  const lzh::PathComponents other{"OTHER.DAT"};
  if (flags & 0x80) {
    const Bytes old{'o', 'l', 'd'};
    OneFile oldOpener;
    oldOpener.content = &old;
    lzh::SourceItem a = item, b = item;
    a.storedPath = other;
    a.size = b.size = old.size();
    a.isDirectory = b.isDirectory = false;
    fuzzlzh::MemoryOutput first;
    if (Storable(path)) {
      // The second item carries the fuzzed path: a name too long for a header refuses the update,
      // and the archive is left as it was (here: empty).
      const lzh::ArchiveError error = lzh::UpdateArchive(nullptr, first, {a, b}, oldOpener, "", same);
      if (error == lzh::ArchiveError::kNameTooLong) {
        FUZZ_REQUIRE(TooLong(path, ""));
      } else {
        FUZZ_REQUIRE(error == lzh::ArchiveError::kNone || path == other);
        existing = first.bytes;
      }
    }
  }
  MemorySource in(existing.data(), existing.size());
  fuzzlzh::MemoryOutput out;
  const lzh::ArchiveError error = lzh::UpdateArchive(existing.empty() ? nullptr : &in, out, {item}, opener, comment, same);
  if (!Storable(path)) {
    FUZZ_REQUIRE(error == lzh::ArchiveError::kBadName);
    FUZZ_REQUIRE(out.bytes.empty());  // refused before anything is written
    return 0;
  }
  if (error == lzh::ArchiveError::kNameTooLong) {
    FUZZ_REQUIRE(TooLong(path, comment));  // only names that really are long
    return 0;
  }
  FUZZ_REQUIRE(error == lzh::ArchiveError::kNone);

  // The checked copy accepts it, verification on.
  {
    MemorySource check(out.bytes.data(), out.bytes.size());
    VectorSink copy;
    FUZZ_REQUIRE(lzh::CopyCheckedArchive(check, copy, true) == lzh::ArchiveError::kNone);
    FUZZ_REQUIRE(copy.bytes == out.bytes);
  }
  const std::vector<Entry> entries = ReadAll(out.bytes);
  const bool keptOther = !existing.empty() && path != other;
  FUZZ_REQUIRE(entries.size() == (keptOther ? 2u : 1u));
  if (keptOther) {
    FUZZ_REQUIRE(entries[0].path == other);
    FUZZ_REQUIRE((entries[0].content == Bytes{'o', 'l', 'd'}));
  }
  FUZZ_REQUIRE(entries.back().path == path);
  FUZZ_REQUIRE(entries.back().method == (folder ? lzh::Method::kDirectory : entries.back().method));
  FUZZ_REQUIRE(entries.back().content == (folder ? Bytes{} : content));
  return 0;
}
