// The self-extractor's walk through its archive, apart from the file system: where each entry
// starts, every size checked against the bytes the archive still holds, and each file's data
// decoded in chunks with its CRC checked. Portable and free of the C++ library: the program runs it
// on its own file, the fuzz target on memory.
//
// Target: int Entry(const lzh::HeaderInfo&), int Stopped(Step) (see Walk).
// Input:  std::size_t Read(void*, std::uint8_t*, std::size_t) (static, an lzh::ReadFn),
//         bool Seek(std::uint64_t), bool Tell(std::uint64_t&), std::uint64_t Size(), bool Failed().
// Output: std::uint8_t* Claim() (a buffer of kChunk bytes the writer is done with),
//         bool Submit(const std::uint8_t*, std::uint32_t), bool Drain() (all submitted bytes
//         written), void Done(std::uint32_t) (progress).
#pragma once
#include <cstddef>
#include <cstdint>

#include "crc16.h"
#include "lh5_decoder.h"
#include "lzh_header.h"

namespace sfx {

constexpr std::uint32_t kChunk = 256 * 1024;

enum class Step { kEntry, kEnd, kReadFailed, kBadHeader, kUnsupported };

// Reads the header of the entry at `next` (0 for the first: where the input stands now) and sets
// `next` to where the following entry starts. Every size a header gives is checked against the
// bytes the file still holds, so a crafted size can neither send the walk past the end nor back to
// a header already read. The decoder may leave the final padding bits of an entry unread, hence
// the seek.
template <class Input>
Step NextEntry(Input& in, std::uint8_t* header, std::uint64_t& next, lzh::HeaderInfo& info) {
  if (next != 0 && !in.Seek(next)) return Step::kReadFailed;
  std::uint64_t at = 0;
  if (!in.Tell(at) || at > in.Size()) return Step::kReadFailed;
  const lzh::HeaderStatus status = lzh::ReadNextHeader(&Input::Read, &in, header, info, in.Size() - at);
  if (in.Failed()) return Step::kReadFailed;
  if (status == lzh::HeaderStatus::kEnd) return Step::kEnd;
  if (status != lzh::HeaderStatus::kOk) return Step::kBadHeader;
  if (info.method == lzh::Method::kOther) return Step::kUnsupported;
  next = at + info.headerSize + info.packedSize;
  if (next <= at || next > in.Size()) return Step::kBadHeader;
  return Step::kEntry;
}

enum class DataResult { kOk, kCorrupt, kWriteFailed };

// Decodes the data of a file entry (the input stands at it) into the output's buffers, chunk by
// chunk, and checks its CRC. The output has written everything when this returns.
template <class Input, class Output>
DataResult DecodeData(Input& in, lzh::Lh5Decoder& decoder, const lzh::HeaderInfo& info, Output& out) {
  std::uint16_t crc = 0;
  std::uint64_t left = info.originalSize;
  DataResult result = DataResult::kOk;
  if (info.method == lzh::Method::kLh5) decoder.Start(&Input::Read, &in, info.packedSize);
  while (left > 0) {
    const std::uint32_t n = left < kChunk ? static_cast<std::uint32_t>(left) : kChunk;
    std::uint8_t* chunk = out.Claim();
    if (info.method == lzh::Method::kLh5) {
      if (decoder.Decode(chunk, n) != lzh::DecodeStatus::kOk) result = DataResult::kCorrupt;
    } else {
      for (std::uint32_t done = 0; done < n && result == DataResult::kOk;) {
        const std::size_t got = Input::Read(&in, chunk + done, n - done);
        if (got == 0) result = DataResult::kCorrupt;
        done += static_cast<std::uint32_t>(got);
      }
    }
    if (result != DataResult::kOk) break;
    crc = lzh::UpdateCrc16(crc, chunk, n);
    if (!out.Submit(chunk, n)) {
      result = DataResult::kWriteFailed;
      break;
    }
    out.Done(n);
    left -= n;
  }
  // The file is closed or deleted after this: nothing may still be writing to it.
  if (!out.Drain() && result == DataResult::kOk) result = DataResult::kWriteFailed;
  if (result != DataResult::kOk) return result;
  if (info.method == lzh::Method::kLh5 && !decoder.FinishedCleanly()) return DataResult::kCorrupt;
  return crc == info.dataCrc ? DataResult::kOk : DataResult::kCorrupt;
}

// The whole walk: each entry is handed to the target's Entry, which restores it (a file's data
// through DecodeData) and returns 0 to go on. Returns the first non-zero result, 0 at the end, or
// what the target's Stopped makes of the step that ended the walk early.
template <class Input, class Target>
int Walk(Input& in, std::uint8_t* header, Target& target) {
  for (std::uint64_t next = 0;;) {
    lzh::HeaderInfo info;
    const Step step = NextEntry(in, header, next, info);
    if (step == Step::kEnd) return 0;
    if (step != Step::kEntry) return target.Stopped(step);
    const int code = target.Entry(info);
    if (code != 0) return code;
  }
}

}  // namespace sfx
