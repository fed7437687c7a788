// One thread against several: the add command and the checked copy of the convert step must end
// with the same result whatever the number of threads — the same error (the one a sequential run
// stops at) or the same archive byte for byte — with files that cannot be opened or read, an
// opener that throws, a disk that fills up, an archive with damaged bytes and read faults.
//
// The input drives everything through FuzzedDataProvider: the files (size, kind of content,
// fault), an existing archive made of the first of them, the output's room, then the damage and
// the read fault for the checked copy.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "lzh_archive.h"
#include "lzh_memory.h"
#include "lzh_pieces.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct File {
  lzh::SourceItem item;
  Bytes bytes;
  enum Fault { kFine, kCannotOpen, kCannotRead, kThrows } fault = kFine;
  std::size_t readFailsAt = 0;
};

class Opener final : public lzh::SourceOpener {
 public:
  explicit Opener(const std::vector<File>& files) : files_(files) {}
  std::unique_ptr<lzh::RewindableSource> Open(const lzh::SourceItem& item) override {
    const File& f = files_[static_cast<std::size_t>(&item - items_)];
    if (f.fault == File::kCannotOpen) return nullptr;
    if (f.fault == File::kThrows) throw std::bad_alloc();
    return std::make_unique<fuzzlzh::MemorySource>(f.bytes.data(), f.bytes.size(),
                                                   f.fault == File::kCannotRead ? f.readFailsAt : ~std::size_t{0});
  }
  const lzh::SourceItem* items_ = nullptr;  // the vector the update was given

 private:
  const std::vector<File>& files_;
};

// Content of a given kind: repetitive text, noise, or the fuzzer's own bytes repeated.
Bytes Content(int kind, std::size_t size, std::uint32_t seed, const Bytes& pattern) {
  Bytes bytes(size);
  std::mt19937 random(seed);
  for (std::size_t i = 0; i < size; ++i) {
    switch (kind) {
      case 0: bytes[i] = static_cast<std::uint8_t>("ledger 2026 total=\r\n"[(i + random() % 3) % 20]); break;
      case 1: bytes[i] = static_cast<std::uint8_t>(random()); break;
      default: bytes[i] = pattern.empty() ? 0 : pattern[i % pattern.size()]; break;
    }
  }
  return bytes;
}

struct AddResult {
  bool threw = false;
  lzh::ArchiveError error = lzh::ArchiveError::kNone;
  Bytes bytes;
};

AddResult Add(const std::vector<File>& files, const Bytes* existing, std::size_t limit, unsigned workers) {
  std::vector<lzh::SourceItem> items;
  for (const File& f : files) items.push_back(f.item);
  Opener opener(files);
  opener.items_ = items.data();
  fuzzlzh::MemorySource in(existing ? existing->data() : nullptr, existing ? existing->size() : 0);
  fuzzlzh::MemoryOutput out;
  out.limit = limit;
  AddResult result;
  auto same = [](const lzh::PathComponents& a, const lzh::PathComponents& b) { return a == b; };
  try {
    result.error = lzh::UpdateArchive(existing ? &in : nullptr, out, items, opener, "C:\\DATA\\", same, workers);
  } catch (const std::bad_alloc&) {
    result.threw = true;
  }
  result.bytes = std::move(out.bytes);
  return result;
}

// An archive in memory read header by header, its entries skipped.
class SkipSource final : public lzh::SkippableSource {
 public:
  explicit SkipSource(const Bytes& bytes) : bytes_(bytes) {}
  std::size_t Read(std::uint8_t* buffer, std::size_t size) override {
    const std::size_t n = std::min(size, bytes_.size() - position_);
    if (n > 0) std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return n;
  }
  bool Failed() const override { return false; }
  std::uint64_t Available() override { return bytes_.size() - position_; }
  bool Skip(std::uint64_t bytes) override {
    if (bytes > bytes_.size() - position_) return false;
    position_ += static_cast<std::size_t>(bytes);
    return true;
  }

 private:
  const Bytes& bytes_;
  std::size_t position_ = 0;
};

// The add over an existing archive in place: the result of the update, or on failure the archive
// exactly as it was.
AddResult Append(const std::vector<File>& files, const Bytes& existing, std::size_t limit, unsigned workers) {
  SkipSource scan(existing);
  std::vector<lzh::PathComponents> paths;
  std::uint64_t end = 0;
  FUZZ_REQUIRE(lzh::ListEntries(scan, paths, end) == lzh::ArchiveError::kNone);
  FUZZ_REQUIRE(end + 1 == existing.size());
  std::vector<lzh::SourceItem> items;
  for (const File& f : files) items.push_back(f.item);
  Opener opener(files);
  opener.items_ = items.data();
  fuzzlzh::MemoryOutput out;
  out.bytes = existing;
  out.limit = limit;
  AddResult result;
  try {
    result.error = lzh::AppendToArchive(out, end, items, opener, "C:\\DATA\\", workers);
  } catch (const std::bad_alloc&) {
    result.threw = true;
  }
  if (result.threw || result.error != lzh::ArchiveError::kNone) FUZZ_REQUIRE(out.bytes == existing);
  result.bytes = std::move(out.bytes);
  return result;
}

struct CopyResult {
  lzh::ArchiveError error;
  Bytes bytes;
};

CopyResult Copy(const Bytes& archive, std::size_t readFailsAt, std::size_t limit, unsigned workers) {
  fuzzlzh::MemorySource in(archive.data(), archive.size(), readFailsAt);
  fuzzlzh::MemoryOutput out;
  out.limit = limit;
  const lzh::ArchiveError error = lzh::CopyCheckedArchive(in, out, true, workers);
  return {error, std::move(out.bytes)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const unsigned workers = input.ConsumeIntegralInRange<unsigned>(2, 4);
  // Pieces small enough that the files here are encoded in several, on several threads.
  lzh::detail::SetPieceSizeForTesting(input.ConsumeIntegralInRange<std::size_t>(32, 8192));
  const std::size_t count = input.ConsumeIntegralInRange<std::size_t>(1, 8);
  const Bytes pattern = input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange<std::size_t>(0, 64));
  std::vector<File> files;
  for (std::size_t i = 0; i < count; ++i) {
    File f;
    // Names may repeat: a later item of the same name replaces an existing entry.
    f.item.storedPath = {"DATA", "F" + std::to_string(input.ConsumeIntegralInRange<int>(0, 7))};
    if (input.ConsumeBool()) f.item.storedPath.push_back("SUB");
    f.item.isDirectory = input.ConsumeIntegralInRange<int>(0, 9) == 0;
    const int kind = input.ConsumeIntegralInRange<int>(0, 2);
    const std::size_t bytes = input.ConsumeIntegralInRange<std::size_t>(0, input.ConsumeIntegralInRange<int>(0, 7) == 0 ? 70000 : 5000);
    if (!f.item.isDirectory) f.bytes = Content(kind, bytes, static_cast<std::uint32_t>(i), pattern);
    f.item.size = f.bytes.size();
    f.item.attributes = f.item.isDirectory ? 0x10 : 0x20;
    f.item.times = {133000000000000000ull + i, 133000000000000000ull, 133000000000000000ull};
    const int fault = input.ConsumeIntegralInRange<int>(0, 15);
    f.fault = fault < 12 ? File::kFine : static_cast<File::Fault>(fault - 11 > 3 ? 3 : fault - 11);
    f.readFailsAt = input.ConsumeIntegralInRange<std::size_t>(0, f.bytes.size());
    files.push_back(std::move(f));
  }

  // An existing archive of the first files, written by one thread without faults.
  std::optional<Bytes> existing;
  if (input.ConsumeBool()) {
    std::vector<File> first(files.begin(), files.begin() + input.ConsumeIntegralInRange<std::size_t>(1, files.size()));
    for (File& f : first) f.fault = File::kFine;
    AddResult made = Add(first, nullptr, ~std::size_t{0}, 1);
    FUZZ_REQUIRE(!made.threw && made.error == lzh::ArchiveError::kNone);
    existing = std::move(made.bytes);
  }
  const std::size_t limit = input.ConsumeBool() ? input.ConsumeIntegralInRange<std::size_t>(0, 100000) : ~std::size_t{0};

  const AddResult one = Add(files, existing ? &*existing : nullptr, limit, 1);
  const AddResult many = Add(files, existing ? &*existing : nullptr, limit, workers);
  FUZZ_REQUIRE(one.threw == many.threw);
  FUZZ_REQUIRE(one.error == many.error);
  if (existing) {
    // Appended in place (the existing names kept): the same result with any threads.
    const std::size_t room = limit == ~std::size_t{0} ? limit : existing->size() + limit;
    const AddResult appendOne = Append(files, *existing, room, 1);
    const AddResult appendMany = Append(files, *existing, room, workers);
    FUZZ_REQUIRE(appendOne.threw == appendMany.threw && appendOne.error == appendMany.error);
    if (!appendOne.threw && appendOne.error == lzh::ArchiveError::kNone) FUZZ_REQUIRE(appendOne.bytes == appendMany.bytes);
  }
  if (one.threw || one.error != lzh::ArchiveError::kNone) return 0;
  FUZZ_REQUIRE(one.bytes == many.bytes);

  // The checked copy of that archive, damaged here and there, read with a fault, written to a
  // disk that may fill up.
  Bytes archive = one.bytes;
  const int flips = input.ConsumeIntegralInRange<int>(0, 3);
  for (int left = flips; left > 0 && !archive.empty(); --left)
    archive[input.ConsumeIntegralInRange<std::size_t>(0, archive.size() - 1)] ^= input.ConsumeIntegralInRange<std::uint8_t>(1, 255);
  const std::size_t readFailsAt =
      input.ConsumeBool() ? input.ConsumeIntegralInRange<std::size_t>(0, archive.size()) : ~std::size_t{0};
  const std::size_t copyLimit =
      input.ConsumeBool() ? input.ConsumeIntegralInRange<std::size_t>(0, archive.size() + 1) : ~std::size_t{0};
  const CopyResult copyOne = Copy(archive, readFailsAt, copyLimit, 1);
  const CopyResult copyMany = Copy(archive, readFailsAt, copyLimit, workers);
  FUZZ_REQUIRE(copyOne.error == copyMany.error);
  // Undamaged and read and written without a fault, every entry decodes to its CRC.
  if (flips == 0 && readFailsAt == ~std::size_t{0} && copyLimit == ~std::size_t{0})
    FUZZ_REQUIRE(copyOne.error == lzh::ArchiveError::kNone);
  if (copyOne.error == lzh::ArchiveError::kNone) {
    FUZZ_REQUIRE(copyOne.bytes == copyMany.bytes);
    FUZZ_REQUIRE(copyOne.bytes == archive);
  }
  return 0;
}
