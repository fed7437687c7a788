#include "lzh_archive.h"

#include <algorithm>

#include "crc16.h"
#include "lh5_decoder.h"
#include "lh5_encoder.h"

namespace lzh {
namespace {

constexpr std::size_t kChunk = 64 << 10;

ArchiveError FromHeaderStatus(HeaderStatus status) {
  switch (status) {
    case HeaderStatus::kBadCrc: return ArchiveError::kHeaderCrc;
    case HeaderStatus::kNotLevel2: return ArchiveError::kUnsupported;
    default: return ArchiveError::kHeaderBroken;
  }
}

std::size_t ReadFromSource(void* context, std::uint8_t* buffer, std::size_t size) {
  return static_cast<ByteSource*>(context)->Read(buffer, size);
}

bool WriteHeader(ArchiveOutput& out, const EntryMeta& meta, std::size_t* size = nullptr) {
  std::vector<std::uint8_t> header;
  if (!BuildLevel2Header(meta, header)) return false;
  if (size) *size = header.size();
  return out.Write(header.data(), header.size());
}

// Copies exactly `size` bytes; a short source means a truncated archive.
ArchiveError CopyBytes(ByteSource& in, ByteSink& out, std::uint64_t size, std::vector<std::uint8_t>& buffer,
                       std::uint16_t* crc) {
  while (size > 0) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, buffer.size()));
    std::size_t got = in.Read(buffer.data(), want);
    if (got == 0) return in.Failed() ? ArchiveError::kArchiveRead : ArchiveError::kHeaderBroken;
    if (crc) *crc = UpdateCrc16(*crc, buffer.data(), got);
    if (!out.Write(buffer.data(), got)) return ArchiveError::kWrite;
    size -= got;
  }
  return ArchiveError::kNone;
}

// Feeds the decoder from the archive and passes every byte it pulls on to the output.
struct TeeReader {
  ByteSource* in;
  ByteSink* out;
  std::uint64_t pulled = 0;
  bool writeFailed = false;
  static std::size_t Read(void* context, std::uint8_t* buffer, std::size_t size) {
    auto* self = static_cast<TeeReader*>(context);
    std::size_t got = self->in->Read(buffer, size);
    if (got > 0 && !self->out->Write(buffer, got)) self->writeFailed = true;
    self->pulled += got;
    return got;
  }
};

ArchiveError CopyEntryData(ByteSource& in, ByteSink& out, const HeaderInfo& info, bool verify,
                           std::vector<std::uint8_t>& buffer) {
  if (info.method == Method::kDirectory) return ArchiveError::kNone;
  if (!verify) return CopyBytes(in, out, info.packedSize, buffer, nullptr);
  if (info.method == Method::kStored) {
    std::uint16_t crc = 0;
    ArchiveError error = CopyBytes(in, out, info.packedSize, buffer, &crc);
    if (error != ArchiveError::kNone) return error;
    return crc == info.dataCrc ? ArchiveError::kNone : ArchiveError::kDataCrc;
  }
  if (info.method != Method::kLh5) return ArchiveError::kUnsupported;
  TeeReader tee{&in, &out};
  auto decoder = std::make_unique<Lh5Decoder>();
  decoder->Start(&TeeReader::Read, &tee, info.packedSize);
  std::uint16_t crc = 0;
  for (std::uint64_t left = info.originalSize; left > 0;) {
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
    DecodeStatus status = decoder->Decode(buffer.data(), n);
    if (tee.writeFailed) return ArchiveError::kWrite;
    if (status == DecodeStatus::kReadError)
      return in.Failed() ? ArchiveError::kArchiveRead : ArchiveError::kHeaderBroken;
    if (status != DecodeStatus::kOk) return ArchiveError::kDataCrc;
    crc = UpdateCrc16(crc, buffer.data(), n);
    left -= n;
  }
  if (!decoder->FinishedCleanly() || crc != info.dataCrc) return ArchiveError::kDataCrc;
  if (tee.pulled > info.packedSize) return ArchiveError::kHeaderBroken;
  return CopyBytes(in, out, info.packedSize - tee.pulled, buffer, nullptr);
}

// Walks the archive in `in`; for each entry `keep` decides whether it is copied to `out`.
template <typename Keep>
ArchiveError CopyEntries(ByteSource& in, ByteSink& out, bool verify, Keep keep) {
  std::vector<std::uint8_t> header(kMaxHeaderSize + 1);
  std::vector<std::uint8_t> buffer(kChunk);
  HeaderInfo info;
  bool first = true;
  for (;;) {
    header[0] = 0xFF;
    HeaderStatus status = ReadNextHeader(&ReadFromSource, &in, header.data(), info, in.Available());
    if (in.Failed()) return ArchiveError::kArchiveRead;
    if (status == HeaderStatus::kEnd) {
      // An empty archive is the end marker alone; an empty file or one that starts with a zero
      // byte and goes on is something else, and must not be replaced by an archive.
      if (first && (header[0] != 0 || in.Read(buffer.data(), 1) != 0)) return ArchiveError::kNotArchive;
      return ArchiveError::kNone;
    }
    if (status != HeaderStatus::kOk) return first ? ArchiveError::kNotArchive : FromHeaderStatus(status);
    if (info.method == Method::kOther) return ArchiveError::kUnsupported;
    first = false;
    class NullSink : public ByteSink {
     public:
      bool Write(const std::uint8_t*, std::size_t) override { return true; }
    } discard;
    ByteSink* target = &discard;
    if (keep(EntryPath(info))) {
      if (!out.Write(header.data(), info.headerSize)) return ArchiveError::kWrite;
      target = &out;
    }
    ArchiveError error = CopyEntryData(in, *target, info, verify, buffer);
    if (error != ArchiveError::kNone) return error;
  }
}

bool WriteEndMarker(ByteSink& out) {
  const std::uint8_t end = 0;
  return out.Write(&end, 1);
}

bool IsStorablePath(const PathComponents& path) {
  if (path.empty()) return false;
  for (const auto& part : path)
    if (!IsStorableComponent(reinterpret_cast<const std::uint8_t*>(part.data()), part.size())) return false;
  return true;
}

}  // namespace

PathComponents EntryPath(const HeaderInfo& info) {
  PathComponents path;
  ForEachPathComponent(info, [&](const std::uint8_t* bytes, std::size_t size) {
    path.emplace_back(reinterpret_cast<const char*>(bytes), size);
    return true;
  });
  return path;
}

ArchiveError WriteItem(ArchiveOutput& out, const SourceItem& item, SourceOpener& opener, const std::string& comment) {
  EntryMeta meta;
  meta.path = item.storedPath;
  meta.attributes = item.attributes;
  meta.times = item.times;
  meta.unixTime = UnixTimeFromFileTime(item.times.lastWrite);
  meta.comment = comment;
  if (!IsStorablePath(item.storedPath)) return ArchiveError::kBadName;
  if (item.isDirectory) {
    meta.method = Method::kDirectory;
    return WriteHeader(out, meta) ? ArchiveError::kNone : ArchiveError::kNameTooLong;
  }
  std::unique_ptr<RewindableSource> source = opener.Open(item);
  if (!source) return ArchiveError::kFileOpen;

  // Header first with the final layout (so its length does not change), data after it, then the
  // header again with the sizes and CRC.
  meta.method = Method::kLh5;
  meta.largeSizes = item.size > 0xFFFFFFFFull;
  const std::uint64_t start = out.Position();
  std::size_t headerSize = 0;
  {
    std::vector<std::uint8_t> probe;
    if (!BuildLevel2Header(meta, probe)) return ArchiveError::kNameTooLong;
  }
  if (!WriteHeader(out, meta, &headerSize)) return ArchiveError::kWrite;

  std::vector<std::uint8_t> buffer(kChunk);
  std::uint16_t crc = 0;
  std::uint64_t original = 0;
  Lh5Encoder encoder(out);
  for (;;) {
    std::size_t got = source->Read(buffer.data(), buffer.size());
    if (got == 0) break;
    crc = UpdateCrc16(crc, buffer.data(), got);
    original += got;
    if (!encoder.Write(buffer.data(), got)) return ArchiveError::kWrite;
  }
  if (source->Failed()) return ArchiveError::kFileRead;
  if (!encoder.Finish()) return ArchiveError::kWrite;
  if (original > 0xFFFFFFFFull && !meta.largeSizes) return ArchiveError::kFileChanged;
  meta.originalSize = original;
  meta.dataCrc = crc;

  if (encoder.PackedSize() < original) {
    meta.packedSize = encoder.PackedSize();
    const std::uint64_t end = out.Position();
    std::size_t finalSize = 0;
    if (!out.Seek(start) || !WriteHeader(out, meta, &finalSize) || !out.Seek(end)) return ArchiveError::kWrite;
    return finalSize == headerSize ? ArchiveError::kNone : ArchiveError::kFileChanged;
  }

  // Compressing did not help: store the bytes instead, read a second time.
  meta.method = Method::kStored;
  meta.packedSize = original;
  if (!out.Seek(start) || !WriteHeader(out, meta)) return ArchiveError::kWrite;
  if (!source->Rewind()) return ArchiveError::kFileRead;
  std::uint16_t crc2 = 0;
  std::uint64_t copied = 0;
  for (;;) {
    std::size_t got = source->Read(buffer.data(), static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), original - copied + 1)));
    if (got == 0) break;
    crc2 = UpdateCrc16(crc2, buffer.data(), got);
    copied += got;
    if (copied > original) return ArchiveError::kFileChanged;
    if (!out.Write(buffer.data(), got)) return ArchiveError::kWrite;
  }
  if (source->Failed()) return ArchiveError::kFileRead;
  if (copied != original || crc2 != crc) return ArchiveError::kFileChanged;
  return out.TruncateHere() ? ArchiveError::kNone : ArchiveError::kWrite;
}

ArchiveError UpdateArchive(ByteSource* existing, ArchiveOutput& out, const std::vector<SourceItem>& items,
                           SourceOpener& opener, const std::string& comment, const SameNameFn& sameName) {
  for (const SourceItem& item : items)
    if (!IsStorablePath(item.storedPath)) return ArchiveError::kBadName;
  if (existing) {
    auto replaced = [&](const PathComponents& path) {
      return std::any_of(items.begin(), items.end(),
                         [&](const SourceItem& item) { return sameName(item.storedPath, path); });
    };
    ArchiveError error = CopyEntries(*existing, out, false, [&](const PathComponents& path) { return !replaced(path); });
    if (error != ArchiveError::kNone) return error;
  }
  for (const SourceItem& item : items) {
    ArchiveError error = WriteItem(out, item, opener, comment);
    if (error != ArchiveError::kNone) return error;
  }
  return WriteEndMarker(out) ? ArchiveError::kNone : ArchiveError::kWrite;
}

ArchiveError CopyCheckedArchive(ByteSource& in, ByteSink& out, bool verifyData) {
  bool any = false;
  ArchiveError error = CopyEntries(in, out, verifyData, [&](const PathComponents&) { return any = true; });
  if (error != ArchiveError::kNone) return error;
  if (!any) return ArchiveError::kNotArchive;
  return WriteEndMarker(out) ? ArchiveError::kNone : ArchiveError::kWrite;
}

}  // namespace lzh
