// Fuzzes the header reader and the -lh5- decoder that the self-extracting program relies on: any
// input must end in a result, never a crash or an out-of-bounds access.
#include <cstring>
#include <memory>
#include <vector>

#include "lh5_decoder.h"

#include "lzh_archive.h"

namespace {

struct MemorySource final : lzh::ByteSource {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos = 0;
  MemorySource(const std::uint8_t* d, std::size_t s) : data(d), size(s) {}
  std::size_t Read(std::uint8_t* buffer, std::size_t n) override {
    n = std::min(n, size - pos);
    std::memcpy(buffer, data + pos, n);
    pos += n;
    return n;
  }
  bool Failed() const override { return false; }
  std::uint64_t Available() override { return size - pos; }
};

struct CountingSink final : lzh::ByteSink {
  std::size_t total = 0;
  bool Write(const std::uint8_t*, std::size_t size) override {
    total += size;
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MemorySource source(data, size);
  CountingSink sink;
  lzh::CopyCheckedArchive(source, sink, false);

  // The decoder on the raw bytes, with a bounded output (a header may claim any size).
  auto decoder = std::make_unique<lzh::Lh5Decoder>();
  MemorySource raw(data, size);
  decoder->Start([](void* context, std::uint8_t* buffer, std::size_t n) { return static_cast<MemorySource*>(context)->Read(buffer, n); },
                 &raw, size);
  std::vector<std::uint8_t> out(1 << 14);
  for (int i = 0; i < 4 && decoder->Decode(out.data(), out.size()) == lzh::DecodeStatus::kOk; ++i) {
  }
  return 0;
}
