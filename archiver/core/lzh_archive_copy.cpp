// Reading archives: the walk over the entries that the update copies and the convert step checks,
// the checks on other threads, and the listing of an archive that is appended to.
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "crc16.h"
#include "crc32.h"
#include "lh5_decoder.h"
#include "lzh_archive_copy.h"

namespace lzh::detail {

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

namespace {

// Copies exactly `size` bytes; a short source means a truncated archive.
ArchiveError CopyBytes(ByteSource& in, ByteSink& out, std::uint64_t size, std::vector<std::uint8_t>& buffer,
                       std::uint16_t* crc, std::uint32_t* crc32 = nullptr) {
  while (size > 0) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, buffer.size()));
    std::size_t got = in.Read(buffer.data(), want);
    if (got == 0) return in.Failed() ? ArchiveError::kArchiveRead : ArchiveError::kHeaderBroken;
    if (crc) *crc = UpdateCrc16(*crc, buffer.data(), got);
    if (crc32) *crc32 = UpdateCrc32(*crc32, buffer.data(), got);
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

// What the add made sure of entry `index`, when the header agrees with it.
const CheckedEntry* KnownEntry(const CheckedEntries* known, std::size_t index, const HeaderInfo& info) {
  if (!known || index < known->firstEntry || index - known->firstEntry >= known->entries.size()) return nullptr;
  const CheckedEntry& entry = known->entries[index - known->firstEntry];
  if (entry.method != info.method || entry.originalSize != info.originalSize || entry.packedSize != info.packedSize ||
      entry.dataCrc != info.dataCrc)
    return nullptr;
  return &entry;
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

}  // namespace

// Checks the entries that fit in memory once their bytes are copied: on other threads while the
// copy reads and writes the next ones, or on the caller's thread when there are none. Either way
// each entry gets the same checks in the same order of events (copied whole, then decoded), so the
// earliest failing entry and its error do not depend on the number of threads. Entries wait in
// memory, at most kCheckQueueBytes of them.
class EntryChecker {
 public:
  // The threads start with the first entry to check: a copy whose entries the adds already
  // checked needs none.
  explicit EntryChecker(unsigned threads) : wanted_(threads) {}
  ~EntryChecker() { Join(); }

  // Queues the entry, or checks it here when no checker thread is left. False once an earlier
  // entry is known to have failed: the copy need not go on.
  bool Submit(std::size_t index, const HeaderInfo& info, std::vector<std::uint8_t> packed) {
    if (!started_) Start();
    return Queue(index, info, std::move(packed));
  }

 private:
  void Start() {
    started_ = true;
    for (unsigned i = 0; i < wanted_; ++i) {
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

  bool Queue(std::size_t index, const HeaderInfo& info, std::vector<std::uint8_t> packed) {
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

 public:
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

  const unsigned wanted_;
  bool started_ = false;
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
ArchiveError CopyEntries(ByteSource& in, ByteSink& out, bool verify, const std::function<bool(const PathComponents&)>& keep,
                         EntryChecker* checker, std::size_t* stoppedAt, const CheckedEntries* known) {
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
    if (verify && info.method != Method::kDirectory) {
      if (const CheckedEntry* entry = KnownEntry(known, index, info)) {
        // Decoded when it was added: the same packed bytes restore the same data.
        std::uint32_t crc32 = 0;
        const ArchiveError error = CopyBytes(in, *target, info.packedSize, buffer, nullptr, &crc32);
        if (error != ArchiveError::kNone) return error;
        if (crc32 != entry->packedCrc32) return ArchiveError::kDataCrc;
        continue;
      }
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

}  // namespace lzh::detail

namespace lzh {

using namespace detail;

PathComponents EntryPath(const HeaderInfo& info) {
  PathComponents path;
  ForEachPathComponent(info, [&](const std::uint8_t* bytes, std::size_t size) {
    path.emplace_back(reinterpret_cast<const char*>(bytes), size);
    return true;
  });
  return path;
}

ArchiveError CopyCheckedArchive(ByteSource& in, ByteSink& out, bool verifyData, unsigned workers,
                                const CheckedEntries* known) {
  bool any = false;
  EntryChecker checker(verifyData && workers > 1 ? std::min(workers, kMaxWorkers) : 0);
  std::size_t stoppedAt = 0;
  ArchiveError error = CopyEntries(in, out, verifyData, [&](const PathComponents&) { return any = true; }, &checker,
                                   &stoppedAt, known);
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
}  // namespace lzh
