// Fuzzes the header reader and the -lh5- decoder that the self-extracting program relies on: any
// input must end in a result, never a crash or an out-of-bounds access. No CRC repair here (that
// is lzh_archive_fuzz's way): the instrumented comparisons let mutations reach past the checks.
#include <memory>
#include <vector>

#include "lh5_decoder.h"
#include "lzh_archive.h"
#include "lzh_memory.h"

namespace {

struct CountingSink final : lzh::ByteSink {
  std::size_t total = 0;
  bool Write(const std::uint8_t*, std::size_t size) override {
    total += size;
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzlzh::MemorySource source(data, size);
  CountingSink sink;
  lzh::CopyCheckedArchive(source, sink, false);

  // The decoder on the raw bytes, with a bounded output (a header may claim any size).
  auto decoder = std::make_unique<lzh::Lh5Decoder>();
  fuzzlzh::MemorySource raw(data, size);
  decoder->Start(&fuzzlzh::MemorySource::ReadFn, &raw, size);
  std::vector<std::uint8_t> out(1 << 14);
  for (int i = 0; i < 4 && decoder->Decode(out.data(), out.size()) == lzh::DecodeStatus::kOk; ++i) {
  }
  return 0;
}
