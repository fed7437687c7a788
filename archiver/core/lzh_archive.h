// Archive-level operations on top of the coder and the headers: writing one file as an entry
// (-lh5-, or -lh0- when compressing does not help), extending an archive with entries replacing
// those of the same name, and copying a checked archive (for the self-extracting program).
// The platform layer supplies the file I/O.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "byte_stream.h"
#include "lzh_header_write.h"

namespace lzh {

// The archive being written: sequential writes plus the seek needed to rewrite a header.
class ArchiveOutput : public ByteSink {
 public:
  virtual std::uint64_t Position() = 0;
  virtual bool Seek(std::uint64_t position) = 0;
  virtual bool TruncateHere() = 0;

 protected:
  ~ArchiveOutput() = default;
};

class RewindableSource : public ByteSource {
 public:
  virtual ~RewindableSource() = default;
  virtual bool Rewind() = 0;
};

enum class ArchiveError {
  kNone,
  kNotArchive,    // the existing archive does not start with a level-2 LZH header
  kHeaderCrc,     // a header CRC does not match
  kHeaderBroken,  // truncated or inconsistent header or data
  kUnsupported,   // a header level or method we do not write
  kDataCrc,       // decoded data does not match its CRC
  kArchiveRead,   // reading the archive failed
  kFileOpen,      // a file to add could not be opened
  kFileRead,      // reading a file to add failed
  kFileChanged,   // a file to add changed while it was being stored
  kWrite,         // writing the new archive failed (disk full, I/O error)
  kNameTooLong,   // a stored path does not fit a header
  kBadName,       // a stored path component is empty or holds 0xFF (the level-2 separator)
};

// A file or folder to store, as the platform layer found it.
struct SourceItem {
  std::vector<std::string> storedPath;  // relative path components, ANSI code page bytes
  bool isDirectory = false;
  std::uint64_t size = 0;
  std::uint16_t attributes = 0;
  FileTimes times;
};

class SourceOpener {
 public:
  virtual std::unique_ptr<RewindableSource> Open(const SourceItem& item) = 0;

 protected:
  ~SourceOpener() = default;
};

// Writes one entry. `comment` (may be empty) goes into the header's comment field.
ArchiveError WriteItem(ArchiveOutput& out, const SourceItem& item, SourceOpener& opener, const std::string& comment);

using PathComponents = std::vector<std::string>;
using SameNameFn = std::function<bool(const PathComponents&, const PathComponents&)>;
// A key equal for any two paths that SameNameFn calls the same (e.g. a hash of the folded names),
// so candidates are found without comparing every pair.
using NameKeyFn = std::function<std::uint64_t(const PathComponents&)>;

PathComponents EntryPath(const HeaderInfo& info);

// What an add made sure of for an entry it wrote: its packed stream, decoded in memory, gave back
// the very bytes that were read (a stored entry: its bytes read twice with the same CRC); the
// CRC-32 of the packed bytes then tells whether the archive still holds them.
struct CheckedEntry {
  Method method = Method::kDirectory;
  std::uint64_t originalSize = 0;
  std::uint64_t packedSize = 0;
  std::uint16_t dataCrc = 0;
  std::uint32_t packedCrc32 = 0;
};

// The checked entries of one archive: entries[i] is entry firstEntry + i of the archive.
struct CheckedEntries {
  std::size_t firstEntry = 0;
  std::vector<CheckedEntry> entries;
};

// Writes a new archive to `out`: the entries of `existing` (may be null) except those whose
// path matches one of `items`, then `items`, then the end marker. Items whose names cannot be
// stored are refused before anything is written.
// With `workers` above one, items are encoded on that many threads (at most four) and `opener`
// is called from all of them at once; the archive is the same byte for byte. Each thread holds at
// most 8 MiB of an entry in memory; a larger entry waits for its turn and then streams. The pieces
// of a large entry are encoded on all the threads; the pieces in flight are bounded (about three
// per thread, each of 2 MiB of input and its output). Every packed stream is decoded in memory
// before it is written; one that does not give back its input fails the call with kDataCrc. On
// success `checked` (may be null) gets what was made sure of each item, in item order.
ArchiveError UpdateArchive(ByteSource* existing, ArchiveOutput& out, const std::vector<SourceItem>& items,
                           SourceOpener& opener, const std::string& comment, const SameNameFn& sameName,
                           unsigned workers = 1, const NameKeyFn& nameKey = nullptr,
                           std::vector<CheckedEntry>* checked = nullptr);

// An archive that can be read and skipped through without reading its entries' data.
class SkippableSource : public ByteSource {
 public:
  virtual bool Skip(std::uint64_t bytes) = 0;

 protected:
  ~SkippableSource() = default;
};

// Walks the headers of the archive in `in` from its start: the path of every entry, and where
// its end marker lies. kNone only for a sound chain of headers whose end marker is the last byte.
ArchiveError ListEntries(SkippableSource& in, std::vector<PathComponents>& paths, std::uint64_t& endMarkerAt);

// Adds `items` to the archive `out` in place, from its end marker at `endMarkerAt` (found by
// ListEntries) on, with a new end marker. On any failure, an exception included, the archive is cut
// back to exactly what it was: its length and its end marker.
ArchiveError AppendToArchive(ArchiveOutput& out, std::uint64_t endMarkerAt, const std::vector<SourceItem>& items,
                             SourceOpener& opener, const std::string& comment, unsigned workers = 1,
                             std::vector<CheckedEntry>* checked = nullptr);

// Threads worth using for UpdateArchive: the processors, at most four.
unsigned DefaultWorkers();

// The updates of a process keep their threads' piece buffers for the next update (a backup adds
// entry after entry); this frees them once no update follows soon.
void ReleaseKeptBuffers();

// Where an update runs the threads that help it. Without one, each update starts its own and ends
// them before it returns; a host that makes many small updates may keep threads between them
// (starting a thread under Wine costs as much as encoding a megabyte).
class HelperThreads {
 public:
  // Runs `job` on a thread besides the caller's; false when no thread can be had.
  virtual bool Run(std::function<void()> job) = 0;
  // Returns once every job given to Run has returned; may run on the caller a job that no thread
  // has begun.
  virtual void WaitAll() = 0;

 protected:
  ~HelperThreads() = default;
};
// For the updates of this process from now on; null for threads of their own. Set it while no
// update runs.
void UseHelperThreads(HelperThreads* threads);

// Copies every entry of `in` to `out` with the end marker, checking each header and, when
// `verifyData`, decoding every entry and checking its CRC. Bytes after the end marker are dropped.
// With `workers` above one the entries are checked on that many threads (at most four) while the
// copy goes on; the result is the same as with one. An entry that `known` (may be null) describes,
// with the method, sizes and CRC its header gives, is not decoded again: the CRC-32 of its packed
// bytes must be the one the add saw (kDataCrc if not).
ArchiveError CopyCheckedArchive(ByteSource& in, ByteSink& out, bool verifyData, unsigned workers = 1,
                                const CheckedEntries* known = nullptr);

}  // namespace lzh
