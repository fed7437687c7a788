#include "lzh_pieces.h"

#include <algorithm>

#include "crc16.h"
#include "lh5_decoder.h"
#include "lh5_encoder.h"
#include "lzh_archive_copy.h"

namespace lzh::detail {

bool DecodesBackTo(const std::vector<std::uint8_t>& packed, std::uint8_t tail, int tailBits,
                   const std::vector<std::uint8_t>& original, bool exact) {
  struct Reader {
    const std::vector<std::uint8_t>* bytes;
    std::uint8_t last;
    std::size_t position = 0;
    static std::size_t Read(void* context, std::uint8_t* out, std::size_t size) {
      auto* self = static_cast<Reader*>(context);
      const std::size_t whole = self->bytes->size();
      std::size_t n = 0;
      if (self->position < whole) {
        n = std::min(size, whole - self->position);
        std::copy_n(self->bytes->data() + self->position, n, out);
      } else if (size > 0) {
        out[0] = self->last;
        n = 1;
      }
      self->position += n;
      return n;
    }
  } reader{&packed, static_cast<std::uint8_t>(tailBits > 0 ? tail << (8 - tailBits) : 0)};
  auto decoder = std::make_unique<Lh5Decoder>();
  decoder->Start(&Reader::Read, &reader, packed.size() + (tailBits > 0 ? 1 : 0));
  constexpr std::size_t kStep = 32 << 10;
  std::uint8_t decoded[kStep];
  for (std::size_t done = 0; done < original.size();) {
    const std::size_t n = std::min(kStep, original.size() - done);
    if (decoder->Decode(decoded, n) != DecodeStatus::kOk) return false;
    if (!std::equal(decoded, decoded + n, original.data() + done)) return false;
    done += n;
  }
  if (!decoder->FinishedCleanly()) return false;
  return !exact || decoder->BitsConsumed() == packed.size() * 8 + static_cast<std::uint64_t>(tailBits);
}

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

// Encodes a piece and, when it shrank, decodes it again. A piece that did not shrink most likely
// belongs to an entry that is stored instead; decoding it would be wasted.
void EncodePiece(Piece& piece) {
  VectorSink sink(piece.output);
  Lh5Encoder encoder(sink);
  encoder.Write(piece.input.data(), piece.input.size());
  encoder.FinishPiece(piece.tail, piece.tailBits);
  piece.check = piece.output.size() >= piece.input.size()                                          ? Piece::kSkipped
                : DecodesBackTo(piece.output, piece.tail, piece.tailBits, piece.input, true) ? Piece::kGood
                                                                                                 : Piece::kBad;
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

Lh5Encoder& PieceBuffers::EncoderFor(ByteSink& sink) {
  if (encoder_) {
    encoder_->Restart(sink);
  } else {
    encoder_ = std::make_unique<Lh5Encoder>(sink);
  }
  return *encoder_;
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
    if (piece.check == Piece::kBad) return ArchiveError::kDataCrc;
    if (piece.check == Piece::kSkipped) result.checked = false;
    const bool ok = joiner.Append(piece.output.data(), piece.output.size(), piece.tail, piece.tailBits);
    buffers.Give(std::move(piece.input));
    buffers.Give(std::move(piece.output));
    return ok ? ArchiveError::kNone : ArchiveError::kWrite;
  };
  auto appendFirst = [&] {
    std::shared_ptr<Piece> piece = std::move(pending.front());
    pending.pop_front();
    queue->WaitAndRelease(*piece);
    return append(*piece);
  };

  result = EncodedData{};
  result.checked = true;
  for (bool first = true;; first = false) {
    // One piece of this entry may always wait; more only while the update has room for them.
    while (!pending.empty() && queue->Full())
      if (const ArchiveError error = appendFirst(); error != ArchiveError::kNone) return error;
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
      // The whole entry in one piece (most files): one stream with its end, checked, then written.
      {
        VectorSink memory(piece->output);
        Lh5Encoder& encoder = buffers.EncoderFor(memory);
        encoder.Write(piece->input.data(), piece->input.size());
        encoder.Finish();
      }
      // Decoded only when it shrank: otherwise the entry is stored.
      const bool shrank = piece->output.size() < piece->input.size();
      const bool checked = !shrank || DecodesBackTo(piece->output, 0, 0, piece->input, false);
      const bool ok = checked && sink.Write(piece->output.data(), piece->output.size());
      result.packed = piece->output.size();
      result.checked = shrank;
      buffers.Give(std::move(piece->input));
      buffers.Give(std::move(piece->output));
      if (!checked) return ArchiveError::kDataCrc;
      return ok ? ArchiveError::kNone : ArchiveError::kWrite;
    }
    if (!queue || (last && pending.empty())) {
      // Nothing to gain from another thread: the only piece of a small entry.
      EncodePiece(*piece);
      if (const ArchiveError error = append(*piece); error != ArchiveError::kNone) return error;
    } else {
      queue->Submit(piece);
      pending.push_back(std::move(piece));
    }
    if (last) break;
  }
  while (!pending.empty())
    if (const ArchiveError error = appendFirst(); error != ArchiveError::kNone) return error;
  if (!joiner.Finish()) return ArchiveError::kWrite;
  result.packed = joiner.PackedSize();
  return ArchiveError::kNone;
}

}  // namespace lzh::detail
