// One entry's data encoded in pieces that several threads can encode at once: each piece of
// PieceSize() input bytes is encoded on its own (an empty window, its own blocks) and the pieces'
// bit streams are joined in order into one -lh5- stream. The pieces do not depend on the number of
// threads, so neither does the archive. Internal to the archive code.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "byte_stream.h"
#include "lh5_encoder.h"
#include "lzh_archive.h"

namespace lzh::detail {

// 2 MiB of input a piece: each costs about a block's tables and an empty window at its start,
// about 0.05 % of the output of typical data.
inline constexpr std::size_t kPieceSize = 2 << 20;
std::size_t PieceSize();
// Tests make pieces small; the archive then differs from one made with kPieceSize.
void SetPieceSizeForTesting(std::size_t size);

// Byte buffers a thread keeps between the pieces and entries it encodes: megabytes allocated
// afresh for every piece come as new pages from the system each time, which costs more than the
// copying they hold.
// What a thread keeps when its update ends goes to a pool of the process that the threads of the
// next update take from first: a backup makes one update per entry, and each would otherwise fault
// in its megabytes afresh (under Wine, kernel time on every add).
class PieceBuffers {
 public:
  PieceBuffers() = default;
  PieceBuffers(const PieceBuffers&) = delete;
  PieceBuffers& operator=(const PieceBuffers&) = delete;
  ~PieceBuffers();
  std::vector<std::uint8_t> Take();
  void Give(std::vector<std::uint8_t>&& bytes);
  // This thread's encoder for the entries of one piece, started anew for `sink`: its tables are
  // allocated once, not for every file (under Wine, memory of that size is mapped and unmapped
  // anew on each allocation).
  Lh5Encoder& EncoderFor(ByteSink& sink);

 private:
  std::vector<std::vector<std::uint8_t>> spare_;
  std::unique_ptr<Lh5Encoder> encoder_;
};

// Frees what the pool holds (after the last update of a series).
void ReleasePooledPieceBuffers();
std::size_t PooledPieceBuffersForTesting();

struct Piece {
  std::vector<std::uint8_t> input;
  std::vector<std::uint8_t> output;
  std::uint8_t tail = 0;
  int tailBits = 0;
  // Whether its stream, decoded alone, gave back `input`; not tried when it did not shrink.
  enum Check { kSkipped, kGood, kBad } check = kSkipped;
  std::exception_ptr exception;  // what encoding it threw (out of memory)
  bool done = false;             // guarded by the queue's mutex
  std::atomic<bool> cancelled{false};
};

// The pieces waiting for a thread, shared by the threads of one update. The threads that encode
// items run queued pieces whenever they have no item of their own; they stay while an item is in
// progress, since it may queue more.
class PieceQueue {
 public:
  explicit PieceQueue(unsigned workers) : maxInFlight_(2 * static_cast<std::size_t>(workers)) {}

  void BeginItem();
  void EndItem();

  // Helpers: runs one queued piece; waits for one while an item is in progress. False when no
  // item is in progress and nothing is queued.
  bool RunOrWait();

  // Owners.
  void Submit(const std::shared_ptr<Piece>& piece);
  // True while the pieces in flight (queued, being encoded, or encoded and not yet released) hold
  // as much memory as the update may use.
  bool Full();
  // Waits until `piece` is encoded, running queued pieces meanwhile; then it no longer counts as
  // in flight.
  void WaitAndRelease(Piece& piece);
  // A piece the owner no longer wants: skipped if not begun, no longer counted in any case.
  void Cancel(Piece& piece);

  // Runs queued pieces until `ready` (asked under this queue's lock) holds: a thread waiting for
  // its entry's turn to write works on the pieces meanwhile. Whatever makes `ready` true must call
  // Wake afterwards.
  template <typename Ready>
  void RunUntil(Ready ready) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!ready()) {
      if (!queued_.empty()) {
        Run(lock);
      } else {
        changed_.wait(lock);
      }
    }
  }
  void Wake();

 private:
  void Run(std::unique_lock<std::mutex>& lock);

  const std::size_t maxInFlight_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::shared_ptr<Piece>> queued_;
  std::size_t inFlight_ = 0;
  std::size_t items_ = 0;
};

// True when the stream in `packed` (and the `tailBits` low bits of `tail` after it) decodes alone
// to exactly `original`: the last block and match end with it, no match reaches before its start,
// and no bit is read past its end. A piece (`exact`) must also use every one of its bits, so that
// the pieces joined decode as they decode one by one; a whole stream may end in padding.
bool DecodesBackTo(const std::vector<std::uint8_t>& packed, std::uint8_t tail, int tailBits,
                   const std::vector<std::uint8_t>& original, bool exact);

struct EncodedData {
  std::uint16_t crc = 0;
  std::uint64_t original = 0;
  std::uint64_t packed = 0;
  bool checked = false;  // the whole stream was decoded back to the input
};

// Reads `source` to its end and writes its -lh5- stream to `sink`, its pieces encoded on this
// thread or, with `queue`, also on the threads that run the queue, and each piece that shrank
// decoded again in memory before it is written. kFileRead or kWrite on failure, kDataCrc when a
// stream does not decode to what it was made from.
// `buffers` are this thread's.
ArchiveError EncodeInPieces(ByteSource& source, ByteSink& sink, PieceQueue* queue, PieceBuffers& buffers,
                            EncodedData& result);

}  // namespace lzh::detail
