#include "lzh_archive.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "crc16.h"
#include "crc32.h"
#include "lzh_archive_copy.h"
#include "lzh_pieces.h"

namespace lzh {
namespace {

using namespace detail;

bool IsStorablePath(const PathComponents& path) {
  if (path.empty()) return false;
  for (const auto& part : path)
    if (!IsStorableComponent(reinterpret_cast<const std::uint8_t*>(part.data()), part.size())) return false;
  return true;
}


// What entries may be written in parallel share: the output, whose turn it is, the first failure.
// Slot 0 is the copy of the existing archive, slot i + 1 the item i; a slot writes to the output
// only when every slot before it has written everything.
class Turns {
 public:
  Turns(ArchiveOutput& out, std::size_t slots, PieceQueue* pieces = nullptr) : out_(out), slots_(slots), pieces_(pieces) {}
  ArchiveOutput& out() { return out_; }
  PieceQueue* pieces() { return pieces_; }

  // Waits until `slot` may write; false when an earlier slot failed and its bytes are not wanted.
  // Meanwhile it encodes the pieces other entries queue: an entry too large to wait in memory
  // would otherwise hold its thread idle while an earlier large entry is encoded.
  bool WaitFor(std::size_t slot) {
    // head_ and failed_ are read without this lock: the queue's waits hold the queue's lock, and
    // Take holds this one while it takes the queue's.
    auto ready = [&] { return head_.load() == slot || failed_.load() < slot; };
    if (pieces_) pieces_->RunUntil(ready);
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, ready);
    return head_ == slot;
  }
  // `slot` has written everything: the next slot's turn. Entries parked for the slots that follow
  // are written here, in order, each as its turn comes.
  void Done(std::size_t slot) {
    std::unique_lock<std::mutex> lock(mutex_);
    head_ = slot + 1;
    for (;;) {
      const auto parked = parked_.find(head_.load());
      if (parked == parked_.end() || failed_ < head_) break;
      std::vector<std::uint8_t> bytes = std::move(parked->second);
      parked_.erase(parked);
      parkedBytes_ -= bytes.size();
      const std::size_t next = head_;
      lock.unlock();
      const bool ok = out_.Write(bytes.data(), bytes.size());
      lock.lock();
      if (spare_.size() < kSpareEntryBuffers) {
        bytes.clear();
        spare_.push_back(std::move(bytes));
      }
      if (!ok) {
        lock.unlock();
        Fail(next, ArchiveError::kWrite);
        return;
      }
      head_ = next + 1;
    }
    lock.unlock();
    Changed();
  }
  // A finished entry still waiting for its turn is kept here, so that its thread can go on with the
  // next item; `bytes` then holds a spare buffer or nothing. False when it is this entry's turn,
  // an earlier entry failed, or the parked entries already hold as much memory as they may.
  bool Park(std::size_t slot, std::vector<std::uint8_t>& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (head_ == slot || failed_ < slot || parkedBytes_ + bytes.size() > kParkedBytes) return false;
    parkedBytes_ += bytes.size();
    parked_.emplace(slot, std::move(bytes));
    bytes = std::vector<std::uint8_t>();
    if (!spare_.empty()) {
      bytes = std::move(spare_.back());
      spare_.pop_back();
    }
    return true;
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
    Changed();
  }
  // The next slot to work on, or false when none is left or an earlier one failed.
  bool Take(std::size_t& slot) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (next_ >= slots_ || next_ > failed_) return false;
    slot = next_++;
    // Counted before the lock is let go: a thread that finds no item left then knows that this
    // one may still queue pieces.
    if (pieces_) pieces_->BeginItem();
    return true;
  }
  ArchiveError error() const { return failed_ == kNone || exception_ ? ArchiveError::kNone : error_; }
  std::exception_ptr exception() const { return exception_; }

 private:
  void Changed() {
    changed_.notify_all();
    if (pieces_) pieces_->Wake();
  }

  static constexpr std::size_t kNone = ~std::size_t{0};
  ArchiveOutput& out_;
  const std::size_t slots_;
  PieceQueue* const pieces_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<std::size_t> head_{0};
  std::size_t next_ = 1;  // slot 0 is taken by the caller
  std::atomic<std::size_t> failed_{kNone};
  // Finished entries waiting for their turn, by slot, and buffers they left for the next ones.
  static constexpr std::size_t kParkedBytes = 2 * kEntryBufferCap;
  static constexpr std::size_t kSpareEntryBuffers = 4;
  std::unordered_map<std::size_t, std::vector<std::uint8_t>> parked_;
  std::size_t parkedBytes_ = 0;
  std::vector<std::vector<std::uint8_t>> spare_;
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

  // Puts the entry into the output, or leaves it in memory for the thread that writes the entry
  // before it (parked()); waits for its turn when it cannot be left.
  bool Commit() {
    if (!direct_ && turns_.Park(slot_, buffer_)) {
      parked_ = true;
      return true;
    }
    if (!direct_ && !GoDirect()) return false;
    return !restarted_ || turns_.out().TruncateHere();
  }

  // False when the write failed because an earlier entry failed: not this entry's error.
  bool cancelled() const { return cancelled_; }
  // Committed but not yet written: the slot's turn ends when it is.
  bool parked() const { return parked_; }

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
  bool parked_ = false;
  std::uint64_t start_ = 0;
};

// Passes the packed bytes on and keeps their CRC-32.
class Crc32Sink final : public ByteSink {
 public:
  explicit Crc32Sink(ByteSink& next) : next_(next) {}
  bool Write(const std::uint8_t* data, std::size_t size) override {
    crc_ = UpdateCrc32(crc_, data, size);
    return next_.Write(data, size);
  }
  std::uint32_t crc() const { return crc_; }

 private:
  ByteSink& next_;
  std::uint32_t crc_ = 0;
};

ArchiveError EncodeItem(EntrySink& sink, const SourceItem& item, SourceOpener& opener, const std::string& comment,
                        PieceQueue* pieces, PieceBuffers& buffers, CheckedEntry& checked) {
  checked = CheckedEntry{};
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

  EncodedData encoded;
  Crc32Sink packedSink(sink);
  if (const ArchiveError error = EncodeInPieces(*source, packedSink, pieces, buffers, encoded); error != ArchiveError::kNone)
    return error;
  const std::uint16_t crc = encoded.crc;
  const std::uint64_t original = encoded.original;
  if (original > 0xFFFFFFFFull && !meta.largeSizes) return ArchiveError::kFileChanged;
  meta.originalSize = original;
  meta.dataCrc = crc;

  if (encoded.packed < original) {
    meta.packedSize = encoded.packed;
    if (!BuildLevel2Header(meta, header)) return ArchiveError::kFileChanged;
    if (header.size() != headerSize) return ArchiveError::kFileChanged;
    // A piece that did not shrink was not decoded: the convert decodes such an entry.
    if (encoded.checked) checked = {Method::kLh5, original, encoded.packed, crc, packedSink.crc()};
    else checked.method = Method::kOther;
    return sink.PatchHeader(header.data(), header.size()) && sink.Commit() ? ArchiveError::kNone : ArchiveError::kWrite;
  }

  // Compressing did not help: store the bytes instead, read a second time.
  meta.method = Method::kStored;
  meta.packedSize = original;
  if (!BuildLevel2Header(meta, header) || header.size() != headerSize) return ArchiveError::kFileChanged;
  if (!sink.RestartData(headerSize)) return ArchiveError::kWrite;
  if (!source->Rewind()) return ArchiveError::kFileRead;
  std::vector<std::uint8_t> buffer = buffers.Take();
  buffer.resize(kReadChunk);
  struct GiveBack {
    PieceBuffers& buffers;
    std::vector<std::uint8_t>& buffer;
    ~GiveBack() { buffers.Give(std::move(buffer)); }
  } giveBack{buffers, buffer};
  std::uint16_t crc2 = 0;
  std::uint32_t stored32 = 0;
  std::uint64_t copied = 0;
  for (;;) {
    std::size_t got = source->Read(buffer.data(), static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), original - copied + 1)));
    if (got == 0) break;
    crc2 = UpdateCrc16(crc2, buffer.data(), got);
    stored32 = UpdateCrc32(stored32, buffer.data(), got);
    copied += got;
    if (copied > original) return ArchiveError::kFileChanged;
    if (!sink.Write(buffer.data(), got)) return ArchiveError::kWrite;
  }
  if (source->Failed()) return ArchiveError::kFileRead;
  if (copied != original || crc2 != crc) return ArchiveError::kFileChanged;
  checked = {Method::kStored, original, original, crc, stored32};
  return sink.PatchHeader(header.data(), header.size()) && sink.Commit() ? ArchiveError::kNone : ArchiveError::kWrite;
}

// Takes items in turn until none is left; each is encoded on this thread and put in the output
// in item order.
// Between items, and once none is left while others are still being encoded, it encodes the
// pieces those queue.
void AddItems(Turns& turns, const std::vector<SourceItem>& items, SourceOpener& opener, const std::string& comment,
              std::vector<CheckedEntry>& checked) {
  std::vector<std::uint8_t> buffer;
  PieceBuffers pieceBuffers;
  PieceQueue* const pieces = turns.pieces();
  for (;;) {
    std::size_t slot = 0;
    if (!turns.Take(slot)) {
      if (pieces && pieces->RunOrWait()) continue;
      break;
    }
    struct ItemDone {
      PieceQueue* pieces;
      ~ItemDone() {
        if (pieces) pieces->EndItem();
      }
    } done{pieces};
    try {
      // Room for the entry at once (a header and the file, at most what may wait in memory):
      // grown step by step, a large buffer would be allocated and copied again at every step.
      const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(items[slot - 1].size + 4096, kEntryBufferCap));
      if (buffer.capacity() < room) buffer.reserve(room);
      EntrySink sink(turns, slot, buffer, false);
      ArchiveError error = EncodeItem(sink, items[slot - 1], opener, comment, pieces, pieceBuffers, checked[slot - 1]);
      if (error == ArchiveError::kNone) {
        if (!sink.parked()) turns.Done(slot);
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
  PieceBuffers buffers;
  CheckedEntry checked;
  return EncodeItem(sink, item, opener, comment, nullptr, buffers, checked);
}

void ReleaseKeptBuffers() { ReleasePooledPieceBuffers(); }

namespace {
std::atomic<HelperThreads*> g_helperThreads{nullptr};
}  // namespace

void UseHelperThreads(HelperThreads* threads) { g_helperThreads = threads; }

unsigned DefaultWorkers() {
  const unsigned processors = std::thread::hardware_concurrency();
  return std::clamp(processors, 1u, kMaxWorkers);
}

ArchiveError UpdateArchive(ByteSource* existing, ArchiveOutput& out, const std::vector<SourceItem>& items,
                           SourceOpener& opener, const std::string& comment, const SameNameFn& sameName,
                           unsigned workers, const NameKeyFn& nameKey, std::vector<CheckedEntry>* checked) {
  for (const SourceItem& item : items)
    if (!IsStorablePath(item.storedPath)) return ArchiveError::kBadName;
  const unsigned wanted = std::clamp(workers, 1u, kMaxWorkers);
  std::vector<CheckedEntry> made(items.size());  // each thread writes the slots it took
  PieceQueue pieces(wanted);
  Turns turns(out, items.size() + 1, wanted > 1 ? &pieces : nullptr);
  // Helpers start encoding while this thread copies the existing entries; fewer helpers than
  // asked for is fine when the system cannot start more. One item is enough work for all of
  // them when it is large.
  HelperThreads* const kept = g_helperThreads.load();
  struct Helpers {
    HelperThreads* kept;
    std::vector<std::thread> own;
    void Join() {
      for (auto& thread : own) thread.join();
      own.clear();
      if (kept) kept->WaitAll();
    }
    ~Helpers() { Join(); }  // every helper has returned before the update's state goes
  } helpers{kept, {}};
  auto help = [&] { AddItems(turns, items, opener, comment, made); };
  for (unsigned i = 1; i < wanted && !items.empty(); ++i) {
    if (kept) {
      if (!kept->Run(help)) break;
      continue;
    }
    try {
      helpers.own.emplace_back(help);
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
  AddItems(turns, items, opener, comment, made);
  helpers.Join();
  if (turns.exception()) std::rethrow_exception(turns.exception());
  if (turns.error() != ArchiveError::kNone) return turns.error();
  if (!WriteEndMarker(out)) return ArchiveError::kWrite;
  if (checked) *checked = std::move(made);
  return ArchiveError::kNone;
}
ArchiveError AppendToArchive(ArchiveOutput& out, std::uint64_t endMarkerAt, const std::vector<SourceItem>& items,
                             SourceOpener& opener, const std::string& comment, unsigned workers,
                             std::vector<CheckedEntry>* checked) {
  // The archive as it was: everything before the marker untouched, the marker, nothing after.
  auto restore = [&] {
    const std::uint8_t end = 0;
    return out.Seek(endMarkerAt) && out.Write(&end, 1) && out.TruncateHere();
  };
  if (!out.Seek(endMarkerAt)) return ArchiveError::kWrite;
  ArchiveError error;
  try {
    error = UpdateArchive(nullptr, out, items, opener, comment, [](const PathComponents&, const PathComponents&) { return false; },
                          workers, nullptr, checked);
  } catch (...) {
    restore();
    throw;
  }
  if (error != ArchiveError::kNone) restore();
  return error;
}

}  // namespace lzh