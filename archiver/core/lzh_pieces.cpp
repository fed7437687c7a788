#include "lzh_pieces.h"

#include <algorithm>

#include "crc16.h"
#include "lh5_encoder.h"
#include "lzh_archive_copy.h"

namespace lzh::detail {
namespace {

std::atomic<std::size_t> g_pieceSize{kPieceSize};

class VectorSink final : public ByteSink {
 public:
  explicit VectorSink(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  bool Write(const std::uint8_t* data, std::size_t size) override {
    bytes_.insert(bytes_.end(), data, data + size);
    return true;
  }

 private:
  std::vector<std::uint8_t>& bytes_;
};

void EncodePiece(Piece& piece) {
  VectorSink sink(piece.output);
  Lh5Encoder encoder(sink);
  encoder.Write(piece.input.data(), piece.input.size());
  encoder.FinishPiece(piece.tail, piece.tailBits);
  std::vector<std::uint8_t>().swap(piece.input);
}

// Fills `bytes` with up to `size` bytes: fewer only at the end of the source or on a failure.
bool ReadPiece(ByteSource& source, std::vector<std::uint8_t>& bytes, std::size_t size, std::size_t chunk) {
  std::size_t got = 0;
  while (got < size) {
    if (bytes.size() < got + std::min(chunk, size - got)) bytes.resize(got + std::min(chunk, size - got));
    const std::size_t n = source.Read(bytes.data() + got, bytes.size() - got);
    if (n == 0) break;
    got += n;
  }
  bytes.resize(got);
  return !source.Failed();
}

}  // namespace

std::size_t PieceSize() { return g_pieceSize.load(std::memory_order_relaxed); }
void SetPieceSizeForTesting(std::size_t size) { g_pieceSize.store(std::max<std::size_t>(size, 1), std::memory_order_relaxed); }

void PieceQueue::BeginItem() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++items_;
}

void PieceQueue::EndItem() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    --items_;
  }
  changed_.notify_all();
}

// Runs the first queued piece with the lock released; an exception is the owner's to see.
void PieceQueue::Run(std::unique_lock<std::mutex>& lock) {
  std::shared_ptr<Piece> piece = std::move(queued_.front());
  queued_.pop_front();
  lock.unlock();
  if (!piece->cancelled.load()) {
    try {
      EncodePiece(*piece);
    } catch (...) {
      piece->exception = std::current_exception();
    }
  }
  lock.lock();
  piece->done = true;
  changed_.notify_all();
}

bool PieceQueue::RunOrWait() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return !queued_.empty() || items_ == 0; });
  if (queued_.empty()) return false;
  Run(lock);
  return true;
}

void PieceQueue::Submit(const std::shared_ptr<Piece>& piece) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queued_.push_back(piece);
    ++inFlight_;
  }
  changed_.notify_all();
}

bool PieceQueue::Full() {
  std::lock_guard<std::mutex> lock(mutex_);
  return inFlight_ >= maxInFlight_;
}

void PieceQueue::WaitAndRelease(Piece& piece) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!piece.done) {
    if (!queued_.empty()) {
      Run(lock);
    } else {
      changed_.wait(lock);
    }
  }
  --inFlight_;
}

void PieceQueue::Cancel(Piece& piece) {
  piece.cancelled = true;
  std::lock_guard<std::mutex> lock(mutex_);
  --inFlight_;
}

ArchiveError EncodeInPieces(ByteSource& source, ByteSink& sink, PieceQueue* queue, EncodedData& result) {
  const std::size_t pieceSize = PieceSize();
  Lh5StreamJoiner joiner(sink);
  std::deque<std::shared_ptr<Piece>> pending;  // submitted, in input order
  struct Abandon {  // pieces still pending when this returns early are not wanted
    PieceQueue* queue;
    std::deque<std::shared_ptr<Piece>>& pending;
    ~Abandon() {
      for (auto& piece : pending) queue->Cancel(*piece);
    }
  } abandon{queue, pending};
  auto append = [&](Piece& piece) {
    if (piece.exception) std::rethrow_exception(piece.exception);
    return joiner.Append(piece.output.data(), piece.output.size(), piece.tail, piece.tailBits);
  };
  auto appendFirst = [&] {
    std::shared_ptr<Piece> piece = std::move(pending.front());
    pending.pop_front();
    queue->WaitAndRelease(*piece);
    return append(*piece);
  };

  result = EncodedData{};
  for (;;) {
    auto piece = std::make_shared<Piece>();
    if (!ReadPiece(source, piece->input, pieceSize, kReadChunk)) return ArchiveError::kFileRead;
    if (piece->input.empty()) break;
    result.crc = UpdateCrc16(result.crc, piece->input.data(), piece->input.size());
    result.original += piece->input.size();
    const bool last = piece->input.size() < pieceSize;
    if (!queue || (last && pending.empty())) {
      // Nothing to gain from another thread: the only piece of a small entry.
      EncodePiece(*piece);
      if (!append(*piece)) return ArchiveError::kWrite;
    } else {
      // One piece of this entry may always wait; more only while the update has room for them.
      while (!pending.empty() && queue->Full())
        if (!appendFirst()) return ArchiveError::kWrite;
      queue->Submit(piece);
      pending.push_back(std::move(piece));
    }
    if (last) break;
  }
  while (!pending.empty())
    if (!appendFirst()) return ArchiveError::kWrite;
  if (!joiner.Finish()) return ArchiveError::kWrite;
  result.packed = joiner.PackedSize();
  return ArchiveError::kNone;
}

}  // namespace lzh::detail
