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
}

// Spare buffers a thread keeps: enough for the pieces of one entry that usually wait at once.
constexpr std::size_t kSpareBuffers = 6;

// Fills `bytes` with up to `size` bytes: fewer only at the end of the source or on a failure. A
// first read of `chunk` bytes serves a small file; the rest of a piece is asked for at once.
bool ReadPiece(ByteSource& source, std::vector<std::uint8_t>& bytes, std::size_t size, std::size_t chunk) {
  std::size_t got = 0;
  while (got < size) {
    const std::size_t want = got < chunk ? std::min(chunk, size) : size;
    if (want > bytes.capacity()) bytes.reserve(want);
    bytes.resize(want);
    const std::size_t n = source.Read(bytes.data() + got, want - got);
    if (n == 0) break;
    got += n;
    bytes.resize(got);
  }
  bytes.resize(got);
  return !source.Failed();
}

}  // namespace

std::size_t PieceSize() { return g_pieceSize.load(std::memory_order_relaxed); }

// Buffers kept between updates: as many as two threads keep, about 31 MiB at most.
constexpr std::size_t kPooledBuffers = 2 * kSpareBuffers;

struct BufferPool {
  std::mutex mutex;
  std::vector<std::vector<std::uint8_t>> buffers;
};

BufferPool& Pool() {
  static BufferPool pool;
  return pool;
}

PieceBuffers::~PieceBuffers() {
  BufferPool& pool = Pool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  while (!spare_.empty() && pool.buffers.size() < kPooledBuffers) {
    pool.buffers.push_back(std::move(spare_.back()));
    spare_.pop_back();
  }
}

std::vector<std::uint8_t> PieceBuffers::Take() {
  if (spare_.empty()) {
    BufferPool& pool = Pool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    if (pool.buffers.empty()) return {};
    std::vector<std::uint8_t> bytes = std::move(pool.buffers.back());
    pool.buffers.pop_back();
    return bytes;
  }
  std::vector<std::uint8_t> bytes = std::move(spare_.back());
  spare_.pop_back();
  return bytes;
}

std::size_t PooledPieceBuffersForTesting() {
  std::lock_guard<std::mutex> lock(Pool().mutex);
  return Pool().buffers.size();
}

void ReleasePooledPieceBuffers() {
  std::vector<std::vector<std::uint8_t>> released;
  BufferPool& pool = Pool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  released.swap(pool.buffers);
}

void PieceBuffers::Give(std::vector<std::uint8_t>&& bytes) {
  // A piece's output may outgrow its input a little; anything larger is not kept.
  if (spare_.size() >= kSpareBuffers || bytes.capacity() > PieceSize() + PieceSize() / 4 + (64 << 10)) return;
  bytes.clear();
  spare_.push_back(std::move(bytes));
}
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

void PieceQueue::Wake() {
  { std::lock_guard<std::mutex> lock(mutex_); }
  changed_.notify_all();
}

void PieceQueue::Cancel(Piece& piece) {
  piece.cancelled = true;
  std::lock_guard<std::mutex> lock(mutex_);
  --inFlight_;
}

ArchiveError EncodeInPieces(ByteSource& source, ByteSink& sink, PieceQueue* queue, PieceBuffers& buffers,
                            EncodedData& result) {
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
    const bool ok = joiner.Append(piece.output.data(), piece.output.size(), piece.tail, piece.tailBits);
    buffers.Give(std::move(piece.input));
    buffers.Give(std::move(piece.output));
    return ok;
  };
  auto appendFirst = [&] {
    std::shared_ptr<Piece> piece = std::move(pending.front());
    pending.pop_front();
    queue->WaitAndRelease(*piece);
    return append(*piece);
  };

  result = EncodedData{};
  for (bool first = true;; first = false) {
    // One piece of this entry may always wait; more only while the update has room for them.
    while (!pending.empty() && queue->Full())
      if (!appendFirst()) return ArchiveError::kWrite;
    auto piece = std::make_shared<Piece>();
    piece->input = buffers.Take();
    piece->output = buffers.Take();
    if (!ReadPiece(source, piece->input, pieceSize, kReadChunk)) return ArchiveError::kFileRead;
    if (piece->input.empty()) {
      buffers.Give(std::move(piece->input));
      buffers.Give(std::move(piece->output));
      break;
    }
    result.crc = UpdateCrc16(result.crc, piece->input.data(), piece->input.size());
    result.original += piece->input.size();
    const bool last = piece->input.size() < pieceSize;
    if (first && last) {
      // The whole entry in one piece (most files): straight into the sink, the same bytes.
      Lh5Encoder encoder(sink);
      const bool ok = encoder.Write(piece->input.data(), piece->input.size()) && encoder.Finish();
      buffers.Give(std::move(piece->input));
      buffers.Give(std::move(piece->output));
      if (!ok) return ArchiveError::kWrite;
      result.packed = encoder.PackedSize();
      return ArchiveError::kNone;
    }
    if (!queue || (last && pending.empty())) {
      // Nothing to gain from another thread: the only piece of a small entry.
      EncodePiece(*piece);
      if (!append(*piece)) return ArchiveError::kWrite;
    } else {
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
