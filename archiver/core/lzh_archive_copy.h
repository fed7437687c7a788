// What the archive writer and the checked copy share: the walk over an archive's entries that
// copies (and checks) them, and its sizes. Internal to the archive code.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

#include "lzh_archive.h"
#include "lzh_header.h"

namespace lzh::detail {

// Copies move 1 MiB per call: under Wine every read and write is a system call.
inline constexpr std::size_t kChunk = 1 << 20;
inline constexpr std::size_t kReadChunk = 256 << 10;
// Compressed bytes an entry holds in memory while earlier entries are still being written.
inline constexpr std::size_t kEntryBufferCap = 8 << 20;
inline constexpr unsigned kMaxWorkers = 4;
// Entries read ahead of their check when the check runs on other threads.
inline constexpr std::size_t kCheckQueueBytes = 16 << 20;

ArchiveError FromHeaderStatus(HeaderStatus status);
std::size_t ReadFromSource(void* context, std::uint8_t* buffer, std::size_t size);
bool WriteEndMarker(ByteSink& out);

class EntryChecker;

// Walks the archive in `in`; for each entry `keep` decides whether it is copied to `out`. With
// `verify`, entries up to kEntryBufferCap are copied whole and then checked by `checker`, larger
// ones decoded as they are copied. The index of the entry where the walk stopped goes to
// `stoppedAt`; the walk also stops (without an error of its own) once the checker knows of a
// failure. Entries that `known` describes are not decoded: their packed bytes' CRC-32 is compared.
ArchiveError CopyEntries(ByteSource& in, ByteSink& out, bool verify, const std::function<bool(const PathComponents&)>& keep,
                         EntryChecker* checker = nullptr, std::size_t* stoppedAt = nullptr,
                         const CheckedEntries* known = nullptr);

}  // namespace lzh::detail
