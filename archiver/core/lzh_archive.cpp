#include "lzh_archive.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "crc16.h"
#include "lh5_decoder.h"
#include "lh5_encoder.h"

namespace lzh {
namespace {

// Copies move 1 MiB per call: under Wine every read and write is a system call.
constexpr std::size_t kChunk = 1 << 20;
constexpr std::size_t kReadChunk = 256 << 10;
// Compressed bytes an entry holds in memory while earlier entries are still being written.
constexpr std::size_t kEntryBufferCap = 8 << 20;
constexpr unsigned kMaxWorkers = 4;
// Entries read ahead of their check when the check runs on other threads.
constexpr std::size_t kCheckQueueBytes = 16 << 20;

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

// Decodes an entry held in memory and checks its CRC: the same checks as the copy makes inline.
ArchiveError CheckPacked(Method method, std::uint64_t originalSize, std::uint16_t dataCrc,
                         const std::vector<std::uint8_t>& packed, Lh5Decoder& decoder, std::vector<std::uint8_t>& buffer) {
  if (method == Method::kStored)
    return UpdateCrc16(0, packed.data(), packed.size()) == dataCrc ? ArchiveError::kNone : ArchiveError::kDataCrc;
  struct MemoryReader {
    const std::vector<std::uint8_t>* bytes;
    std::size_t position = 0;
    static std::size_t Read(void* context, std::uint8_t* out, std::size_t size) {
      auto* self = static_cast<MemoryReader*>(context);
      const std::size_t n = std::min(size, self->bytes->size() - self->position);
      if (n > 0) std::copy_n(self->bytes->data() + self->position, n, out);
      self->position += n;
      return n;
    }
  } reader{&packed};
  decoder.Start(&MemoryReader::Read, &reader, packed.size());
  std::uint16_t crc = 0;
  for (std::uint64_t left = originalSize; left > 0;) {
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
    DecodeStatus status = decoder.Decode(buffer.data(), n);
    if (status == DecodeStatus::kReadError) return ArchiveError::kHeaderBroken;
    if (status != DecodeStatus::kOk) return ArchiveError::kDataCrc;
    crc = UpdateCrc16(crc, buffer.data(), n);
    left -= n;
  }
  return decoder.FinishedCleanly() && crc == dataCrc ? ArchiveError::kNone : ArchiveError::kDataCrc;
}

// Checks the entries that fit in memory once their bytes are copied: on other threads while the
// copy reads and writes the next ones, or on the caller's thread when there are none. Either way
// each entry gets the same checks in the same order of events (copied whole, then decoded), so the
// earliest failing entry and its error do not depend on the number of threads. Entries wait in
// memory, at most kCheckQueueBytes of them.
class EntryChecker {
 public:
  explicit EntryChecker(unsigned threads) {
    for (unsigned i = 0; i < threads; ++i) {
      {
        // Counted before it starts: a thread may leave at once.
        std::lock_guard<std::mutex> lock(mutex_);
        ++live_;
      }
      try {
        threads_.emplace_back(&EntryChecker::Run, this);
      } catch (const std::system_error&) {
        std::lock_guard<std::mutex> lock(mutex_);
        --live_;
        break;
      }
    }
  }
  ~EntryChecker() { Join(); }

  // Queues the entry, or checks it here when no checker thread is left. False once an earlier
  // entry is known to have failed: the copy need not go on.
  bool Submit(std::size_t index, const HeaderInfo& info, std::vector<std::uint8_t> packed) {
    Job job{index, info.method, info.originalSize, info.dataCrc, std::move(packed)};
    {
      std::unique_lock<std::mutex> lock(mutex_);
      space_.wait(lock, [&] { return live_ == 0 || failedIndex_ != kNoFailure || queuedBytes_ < kCheckQueueBytes || queue_.empty(); });
      if (failedIndex_ != kNoFailure) return false;
      if (live_ > 0) {
        queuedBytes_ += job.packed.size();
        queue_.push_back(std::move(job));
        work_.notify_one();
        return true;
      }
    }
    // On this thread, as a sequential check: a failure to allocate reaches the caller from here.
    if (!ownDecoder_) ownDecoder_ = std::make_unique<Lh5Decoder>();
    if (ownBuffer_.empty()) ownBuffer_.resize(kReadChunk);
    const ArchiveError error = CheckPacked(job.method, job.originalSize, job.dataCrc, job.packed, *ownDecoder_, ownBuffer_);
    std::lock_guard<std::mutex> lock(mutex_);
    Record(job.index, error, nullptr);
    return error == ArchiveError::kNone;
  }

  // Waits for every check; the earliest failing entry and its error, or kNone. An exception of
  // the earliest failing check is rethrown.
  std::pair<std::size_t, ArchiveError> Finish() {
    Join();
    CheckOrphans();
    if (exception_) {
      std::exception_ptr exception = exception_;
      exception_ = nullptr;
      std::rethrow_exception(exception);
    }
    return {failedIndex_, error_};
  }

 private:
  static constexpr std::size_t kNoFailure = ~std::size_t{0};
  struct Job {
    std::size_t index;
    Method method;
    std::uint64_t originalSize;
    std::uint16_t dataCrc;
    std::vector<std::uint8_t> packed;
  };

  void Join() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
    }
    work_.notify_all();
    for (auto& thread : threads_) thread.join();
    threads_.clear();
  }

  // Under the lock: keeps the failure of the earliest entry, as a sequential check stops there.
  void Record(std::size_t index, ArchiveError error, std::exception_ptr exception) {
    if ((error == ArchiveError::kNone && !exception) || index >= failedIndex_) return;
    failedIndex_ = index;
    error_ = error;
    exception_ = exception;
    space_.notify_all();
  }

  void Run() {
    std::unique_ptr<Lh5Decoder> decoder;
    std::vector<std::uint8_t> buffer;
    try {
      decoder = std::make_unique<Lh5Decoder>();
      buffer.resize(kReadChunk);
    } catch (...) {
      // This thread cannot check; the others (or the caller, when none is left) do its share.
      Leave();
      return;
    }
    for (;;) {
      Job job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        work_.wait(lock, [&] { return closed_ || !queue_.empty(); });
        if (queue_.empty()) break;
        job = std::move(queue_.front());
        queue_.pop_front();
        queuedBytes_ -= job.packed.size();
        space_.notify_all();
        if (job.index > failedIndex_) continue;  // after an earlier failure the result no longer counts
      }
      ArchiveError error = ArchiveError::kNone;
      std::exception_ptr exception;
      try {
        error = CheckPacked(job.method, job.originalSize, job.dataCrc, job.packed, *decoder, buffer);
      } catch (...) {
        exception = std::current_exception();
      }
      std::lock_guard<std::mutex> lock(mutex_);
      Record(job.index, error, exception);
    }
    Leave();
  }

  void Leave() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (--live_ == 0) {
      // The last thread gone with jobs still queued (it failed while others had left): the
      // caller checks them, in order, when it finishes.
      orphans_.insert(orphans_.end(), std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.end()));
      queue_.clear();
      queuedBytes_ = 0;
    }
    space_.notify_all();
  }

  // Checks what the threads left behind, after Join.
  void CheckOrphans() {
    for (Job& job : orphans_) {
      if (job.index > failedIndex_) continue;
      if (!ownDecoder_) ownDecoder_ = std::make_unique<Lh5Decoder>();
      if (ownBuffer_.empty()) ownBuffer_.resize(kReadChunk);
      Record(job.index, CheckPacked(job.method, job.originalSize, job.dataCrc, job.packed, *ownDecoder_, ownBuffer_), nullptr);
    }
    orphans_.clear();
  }

  std::mutex mutex_;
  std::condition_variable work_, space_;
  std::deque<Job> queue_;
  std::vector<Job> orphans_;
  std::size_t queuedBytes_ = 0;
  std::size_t live_ = 0;
  bool closed_ = false;
  std::size_t failedIndex_ = kNoFailure;
  ArchiveError error_ = ArchiveError::kNone;
  std::exception_ptr exception_;
  std::vector<std::thread> threads_;
  // The caller's own decoder, made only when it checks.
  std::unique_ptr<Lh5Decoder> ownDecoder_;
  std::vector<std::uint8_t> ownBuffer_;
};

// Walks the archive in `in`; for each entry `keep` decides whether it is copied to `out`. With
// `verify`, entries up to kEntryBufferCap are copied whole and then checked by `checker`, larger
// ones decoded as they are copied. The index of the entry where the walk stopped goes to
// `stoppedAt`; the walk also stops (without an error of its own) once the checker knows of a
// failure.
template <typename Keep>
ArchiveError CopyEntries(ByteSource& in, ByteSink& out, bool verify, Keep keep, EntryChecker* checker = nullptr,
                         std::size_t* stoppedAt = nullptr) {
  std::vector<std::uint8_t> header(kMaxHeaderSize + 1);
  // No larger than the archive: a small one is copied without touching a whole chunk.
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::clamp<std::uint64_t>(in.Available(), 4096, kChunk)));
  HeaderInfo info;
  bool first = true;
  for (std::size_t index = 0;; ++index) {
    if (stoppedAt) *stoppedAt = index;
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
    if (verify && checker && (info.method == Method::kLh5 || info.method == Method::kStored) &&
        info.packedSize <= kEntryBufferCap) {
      struct Collect final : ByteSink {
        ByteSink* next;
        std::vector<std::uint8_t> bytes;
        bool Write(const std::uint8_t* data, std::size_t size) override {
          bytes.insert(bytes.end(), data, data + size);
          return next->Write(data, size);
        }
      } collect;
      collect.next = target;
      collect.bytes.reserve(static_cast<std::size_t>(info.packedSize));
      ArchiveError error = CopyBytes(in, collect, info.packedSize, buffer, nullptr);
      if (error != ArchiveError::kNone) return error;
      if (!checker->Submit(index, info, std::move(collect.bytes))) return ArchiveError::kNone;
      continue;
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

namespace {

// What entries may be written in parallel share: the output, whose turn it is, the first failure.
// Slot 0 is the copy of the existing archive, slot i + 1 the item i; a slot writes to the output
// only when every slot before it has written everything.
class Turns {
 public:
  Turns(ArchiveOutput& out, std::size_t slots) : out_(out), slots_(slots) {}
  ArchiveOutput& out() { return out_; }

  // Waits until `slot` may write; false when an earlier slot failed and its bytes are not wanted.
  bool WaitFor(std::size_t slot) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return head_ == slot || failed_ < slot; });
    return head_ == slot;
  }
  void Done(std::size_t slot) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      head_ = slot + 1;
    }
    changed_.notify_all();
  }
  // The earliest failure in slot order wins, an error or an exception: a sequential run would
  // have stopped there.
  void Fail(std::size_t slot, ArchiveError error, std::exception_ptr exception = nullptr) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (slot < failed_) {
        failed_ = slot;
        error_ = error;
        exception_ = exception;
      }
    }
    changed_.notify_all();
  }
  // The next slot to work on, or false when none is left or an earlier one failed.
  bool Take(std::size_t& slot) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (next_ >= slots_ || next_ > failed_) return false;
    slot = next_++;
    return true;
  }
  ArchiveError error() const { return failed_ == kNone || exception_ ? ArchiveError::kNone : error_; }
  std::exception_ptr exception() const { return exception_; }

 private:
  static constexpr std::size_t kNone = ~std::size_t{0};
  ArchiveOutput& out_;
  const std::size_t slots_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t head_ = 0;
  std::size_t next_ = 1;  // slot 0 is taken by the caller
  std::size_t failed_ = kNone;
  ArchiveError error_ = ArchiveError::kNone;
  std::exception_ptr exception_;
};

// Where one entry goes: into memory while earlier entries are still being written, straight to
// the output once it is this entry's turn. Memory stays bounded: an entry that outgrows the
// buffer waits for its turn and then streams.
class EntrySink final : public ByteSink {
 public:
  EntrySink(Turns& turns, std::size_t slot, std::vector<std::uint8_t>& buffer, bool direct)
      : turns_(turns), slot_(slot), buffer_(buffer), direct_(direct) {
    buffer_.clear();
    if (direct_) start_ = turns_.out().Position();
  }

  bool Write(const std::uint8_t* data, std::size_t size) override {
    if (cancelled_) return false;
    if (direct_) return turns_.out().Write(data, size);
    buffer_.insert(buffer_.end(), data, data + size);
    return buffer_.size() < kEntryBufferCap || GoDirect();
  }

  // The header was written first with the final layout; it is rewritten in place with the sizes
  // and CRC once they are known.
  bool PatchHeader(const std::uint8_t* header, std::size_t size) {
    if (!direct_) {
      std::copy(header, header + size, buffer_.begin());
      return true;
    }
    ArchiveOutput& out = turns_.out();
    const std::uint64_t end = out.Position();
    return out.Seek(start_) && out.Write(header, size) && out.Seek(end);
  }

  // Drops the data written after the header (the compressed form, when storing is better).
  bool RestartData(std::size_t headerSize) {
    if (!direct_) {
      buffer_.resize(headerSize);
      return true;
    }
    restarted_ = true;
    return turns_.out().Seek(start_ + headerSize);
  }

  // Puts the entry into the output: waits for its turn when it is still in memory.
  bool Commit() {
    if (!direct_ && !GoDirect()) return false;
    return !restarted_ || turns_.out().TruncateHere();
  }

  // False when the write failed because an earlier entry failed: not this entry's error.
  bool cancelled() const { return cancelled_; }

 private:
  bool GoDirect() {
    if (!turns_.WaitFor(slot_)) {
      cancelled_ = true;
      return false;
    }
    direct_ = true;
    start_ = turns_.out().Position();
    const bool ok = turns_.out().Write(buffer_.data(), buffer_.size());
    buffer_.clear();
    return ok;
  }

  Turns& turns_;
  const std::size_t slot_;
  std::vector<std::uint8_t>& buffer_;
  bool direct_;
  bool restarted_ = false;
  bool cancelled_ = false;
  std::uint64_t start_ = 0;
};

ArchiveError EncodeItem(EntrySink& sink, const SourceItem& item, SourceOpener& opener, const std::string& comment) {
  EntryMeta meta;
  meta.path = item.storedPath;
  meta.attributes = item.attributes;
  meta.times = item.times;
  meta.unixTime = UnixTimeFromFileTime(item.times.lastWrite);
  meta.comment = comment;
  if (!IsStorablePath(item.storedPath)) return ArchiveError::kBadName;
  std::vector<std::uint8_t> header;
  if (item.isDirectory) {
    meta.method = Method::kDirectory;
    if (!BuildLevel2Header(meta, header)) return ArchiveError::kNameTooLong;
    return sink.Write(header.data(), header.size()) && sink.Commit() ? ArchiveError::kNone : ArchiveError::kWrite;
  }
  std::unique_ptr<RewindableSource> source = opener.Open(item);
  if (!source) return ArchiveError::kFileOpen;

  // Header first with the final layout (so its length does not change), data after it, then the
  // header again with the sizes and CRC.
  meta.method = Method::kLh5;
  meta.largeSizes = item.size > 0xFFFFFFFFull;
  if (!BuildLevel2Header(meta, header)) return ArchiveError::kNameTooLong;
  const std::size_t headerSize = header.size();
  if (!sink.Write(header.data(), header.size())) return ArchiveError::kWrite;

  std::vector<std::uint8_t> buffer(kReadChunk);
  std::uint16_t crc = 0;
  std::uint64_t original = 0;
  Lh5Encoder encoder(sink);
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
    if (!BuildLevel2Header(meta, header)) return ArchiveError::kFileChanged;
    if (header.size() != headerSize) return ArchiveError::kFileChanged;
    return sink.PatchHeader(header.data(), header.size()) && sink.Commit() ? ArchiveError::kNone : ArchiveError::kWrite;
  }

  // Compressing did not help: store the bytes instead, read a second time.
  meta.method = Method::kStored;
  meta.packedSize = original;
  if (!BuildLevel2Header(meta, header) || header.size() != headerSize) return ArchiveError::kFileChanged;
  if (!sink.RestartData(headerSize)) return ArchiveError::kWrite;
  if (!source->Rewind()) return ArchiveError::kFileRead;
  std::uint16_t crc2 = 0;
  std::uint64_t copied = 0;
  for (;;) {
    std::size_t got = source->Read(buffer.data(), static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), original - copied + 1)));
    if (got == 0) break;
    crc2 = UpdateCrc16(crc2, buffer.data(), got);
    copied += got;
    if (copied > original) return ArchiveError::kFileChanged;
    if (!sink.Write(buffer.data(), got)) return ArchiveError::kWrite;
  }
  if (source->Failed()) return ArchiveError::kFileRead;
  if (copied != original || crc2 != crc) return ArchiveError::kFileChanged;
  return sink.PatchHeader(header.data(), header.size()) && sink.Commit() ? ArchiveError::kNone : ArchiveError::kWrite;
}

// Takes items in turn until none is left; each is encoded on this thread and put in the output
// in item order.
void AddItems(Turns& turns, const std::vector<SourceItem>& items, SourceOpener& opener, const std::string& comment) {
  std::vector<std::uint8_t> buffer;
  for (std::size_t slot = 0; turns.Take(slot);) {
    try {
      EntrySink sink(turns, slot, buffer, false);
      ArchiveError error = EncodeItem(sink, items[slot - 1], opener, comment);
      if (error == ArchiveError::kNone) {
        turns.Done(slot);
      } else if (!sink.cancelled()) {
        turns.Fail(slot, error);
      }
    } catch (...) {
      // Out of memory, say: the caller rethrows it unless an earlier item failed, as a
      // sequential run would have.
      turns.Fail(slot, ArchiveError::kNone, std::current_exception());
    }
    if (buffer.capacity() > 2 * kEntryBufferCap) std::vector<std::uint8_t>().swap(buffer);
  }
}

}  // namespace

ArchiveError WriteItem(ArchiveOutput& out, const SourceItem& item, SourceOpener& opener, const std::string& comment) {
  Turns turns(out, 1);
  std::vector<std::uint8_t> unused;
  EntrySink sink(turns, 0, unused, true);
  return EncodeItem(sink, item, opener, comment);
}

unsigned DefaultWorkers() {
  const unsigned processors = std::thread::hardware_concurrency();
  return std::clamp(processors, 1u, kMaxWorkers);
}

ArchiveError UpdateArchive(ByteSource* existing, ArchiveOutput& out, const std::vector<SourceItem>& items,
                           SourceOpener& opener, const std::string& comment, const SameNameFn& sameName,
                           unsigned workers, const NameKeyFn& nameKey) {
  for (const SourceItem& item : items)
    if (!IsStorablePath(item.storedPath)) return ArchiveError::kBadName;
  Turns turns(out, items.size() + 1);
  std::vector<std::thread> helpers;
  const unsigned wanted = std::clamp(workers, 1u, kMaxWorkers);
  // Helpers start encoding while this thread copies the existing entries; fewer helpers than
  // asked for is fine when the system cannot start more.
  for (unsigned i = 1; i < wanted && i < items.size(); ++i) {
    try {
      helpers.emplace_back(AddItems, std::ref(turns), std::cref(items), std::ref(opener), std::cref(comment));
    } catch (const std::system_error&) {
      break;
    }
  }
  ArchiveError copied = ArchiveError::kNone;
  try {
    if (existing) {
      std::unordered_multimap<std::uint64_t, std::size_t> keyed;
      if (nameKey)
        for (std::size_t i = 0; i < items.size(); ++i) keyed.emplace(nameKey(items[i].storedPath), i);
      auto replaced = [&](const PathComponents& path) {
        if (!nameKey)
          return std::any_of(items.begin(), items.end(),
                             [&](const SourceItem& item) { return sameName(item.storedPath, path); });
        const auto [from, to] = keyed.equal_range(nameKey(path));
        return std::any_of(from, to, [&](const auto& candidate) { return sameName(items[candidate.second].storedPath, path); });
      };
      copied = CopyEntries(*existing, out, false, [&](const PathComponents& path) { return !replaced(path); });
    }
  } catch (...) {
    turns.Fail(0, ArchiveError::kNone, std::current_exception());
    copied = ArchiveError::kWrite;
  }
  if (copied == ArchiveError::kNone) {
    turns.Done(0);
  } else {
    turns.Fail(0, copied);
  }
  AddItems(turns, items, opener, comment);
  for (auto& helper : helpers) helper.join();
  if (turns.exception()) std::rethrow_exception(turns.exception());
  if (turns.error() != ArchiveError::kNone) return turns.error();
  return WriteEndMarker(out) ? ArchiveError::kNone : ArchiveError::kWrite;
}

ArchiveError CopyCheckedArchive(ByteSource& in, ByteSink& out, bool verifyData, unsigned workers) {
  bool any = false;
  EntryChecker checker(verifyData && workers > 1 ? std::min(workers, kMaxWorkers) : 0);
  std::size_t stoppedAt = 0;
  ArchiveError error = CopyEntries(in, out, verifyData, [&](const PathComponents&) { return any = true; }, &checker,
                                   &stoppedAt);
  // Only entries before the one where the walk stopped were checked: the earliest failure wins.
  const auto [failedIndex, checkError] = checker.Finish();
  if (checkError != ArchiveError::kNone && (error == ArchiveError::kNone || failedIndex < stoppedAt)) return checkError;
  if (error != ArchiveError::kNone) return error;
  if (!any) return ArchiveError::kNotArchive;
  return WriteEndMarker(out) ? ArchiveError::kNone : ArchiveError::kWrite;
}

ArchiveError ListEntries(SkippableSource& in, std::vector<PathComponents>& paths, std::uint64_t& endMarkerAt) {
  std::vector<std::uint8_t> header(kMaxHeaderSize + 1);
  std::uint64_t position = 0;
  HeaderInfo info;
  for (bool first = true;; first = false) {
    header[0] = 0xFF;
    const HeaderStatus status = ReadNextHeader(&ReadFromSource, &in, header.data(), info, in.Available());
    if (in.Failed()) return ArchiveError::kArchiveRead;
    if (status == HeaderStatus::kEnd) {
      // The marker itself, and nothing after it: an empty file or trailing bytes are not appended to.
      if (header[0] != 0) return first ? ArchiveError::kNotArchive : ArchiveError::kHeaderBroken;
      if (in.Available() != 0) return ArchiveError::kHeaderBroken;
      endMarkerAt = position;
      return ArchiveError::kNone;
    }
    if (status != HeaderStatus::kOk) return first ? ArchiveError::kNotArchive : FromHeaderStatus(status);
    if (info.method == Method::kOther) return ArchiveError::kUnsupported;
    if (info.packedSize > in.Available()) return ArchiveError::kHeaderBroken;
    paths.push_back(EntryPath(info));
    if (!in.Skip(info.packedSize)) return ArchiveError::kArchiveRead;
    position += info.headerSize + info.packedSize;
  }
}

ArchiveError AppendToArchive(ArchiveOutput& out, std::uint64_t endMarkerAt, const std::vector<SourceItem>& items,
                             SourceOpener& opener, const std::string& comment, unsigned workers) {
  // The archive as it was: everything before the marker untouched, the marker, nothing after.
  auto restore = [&] {
    const std::uint8_t end = 0;
    return out.Seek(endMarkerAt) && out.Write(&end, 1) && out.TruncateHere();
  };
  if (!out.Seek(endMarkerAt)) return ArchiveError::kWrite;
  ArchiveError error;
  try {
    error = UpdateArchive(nullptr, out, items, opener, comment, [](const PathComponents&, const PathComponents&) { return false; },
                          workers);
  } catch (...) {
    restore();
    throw;
  }
  if (error != ArchiveError::kNone) restore();
  return error;
}

}  // namespace lzh
