// One large entry encoded in pieces on several threads: the stream is the same whatever the
// number of threads, decodes to the data, and costs little against one piece.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "lh5_encoder.h"
#include "lzh_archive.h"
#include "lzh_pieces.h"
#include "memory_archive.h"
#include "piece_size.h"

namespace {

using namespace lzhtest;

constexpr std::size_t kSmallPiece = 16 << 10;

Bytes Repetitive(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i % 251 < 200 ? 'A' : i % 7);
  return bytes;
}

// Text with stretches of noise: some blocks pack, some hardly.
Bytes Mixed(std::size_t size, unsigned seed) {
  Bytes bytes = Text(size, seed);
  const Bytes noise = Noise(size, seed + 1);
  for (std::size_t i = 0; i < size; ++i)
    if ((i / 5000) % 3 == 1) bytes[i] = noise[i];
  return bytes;
}

Bytes EncodedInPieces(const Bytes& data, unsigned workers) {
  MemorySource source(data);
  VectorSink sink;
  lzh::detail::PieceQueue queue(workers);
  queue.BeginItem();
  std::vector<std::thread> helpers;
  for (unsigned i = 1; i < workers; ++i)
    helpers.emplace_back([&] {
      while (queue.RunOrWait()) {
      }
    });
  lzh::detail::EncodedData result;
  lzh::detail::PieceBuffers buffers;
  const auto error = lzh::detail::EncodeInPieces(source, sink, workers > 1 ? &queue : nullptr, buffers, result);
  queue.EndItem();
  for (auto& helper : helpers) helper.join();
  EXPECT_EQ(error, lzh::ArchiveError::kNone);
  EXPECT_EQ(result.original, data.size());
  EXPECT_EQ(result.packed, sink.bytes.size());
  return sink.bytes;
}

// Sizes around the piece size, an entry ending exactly on a piece's end included, with data that
// packs well, not at all, or in part: the same archive with one to four threads, and every entry
// decodes to its CRC.
TEST(Pieces, ArchiveIsTheSameWhateverTheNumberOfThreads) {
  PieceSizeScope pieces(kSmallPiece);
  const std::size_t p = kSmallPiece;
  for (std::size_t size : {p - 1, p, p + 1, 2 * p, 2 * p + 1, 3 * p - 1, 7 * p + 12345}) {
    std::vector<MemoryFile> files = {{"text.txt", Text(size, 7)},
                                     {"noise.bin", Noise(size, 8)},
                                     {"repeat.dat", Repetitive(size)},
                                     {"mixed.dat", Mixed(size, 9)}};
    MemoryOutput one;
    ASSERT_EQ(Add(files, 1, one), lzh::ArchiveError::kNone) << size;
    EXPECT_EQ(CheckedCopy(one.bytes, 1), lzh::ArchiveError::kNone) << size;
    for (unsigned workers : {2u, 3u, 4u}) {
      MemoryOutput many;
      ASSERT_EQ(Add(files, workers, many), lzh::ArchiveError::kNone) << size << ", " << workers;
      EXPECT_TRUE(many.bytes == one.bytes) << size << ", " << workers << " threads";
    }
    // Each kind alone too: the pieces of one entry spread over the threads, not the entries.
    for (const MemoryFile& file : files) {
      const Bytes alone = EncodedInPieces(file.bytes, 1);
      EXPECT_TRUE(EncodedInPieces(file.bytes, 3) == alone) << file.name << ", " << size;
    }
  }
}

// An entry of one piece is what the encoder writes on its own, so small files are stored as
// before; several pieces decode through the joins whatever bit each piece ended on.
TEST(Pieces, OnePieceIsThePlainEncodingAndPiecesJoinOnAnyBit) {
  PieceSizeScope pieces(kSmallPiece);
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{5000}, kSmallPiece}) {
    const Bytes data = Text(size, 3);
    VectorSink plain;
    lzh::Lh5Encoder encoder(plain);
    ASSERT_TRUE(encoder.Write(data.data(), data.size()));
    ASSERT_TRUE(encoder.Finish());
    EXPECT_TRUE(EncodedInPieces(data, 1) == plain.bytes) << size;
  }
  // Piece sizes from one byte up: the joins fall on every bit position.
  for (std::size_t piece : {1u, 3u, 61u, 977u, 4093u}) {
    PieceSizeScope small(piece);
    std::vector<MemoryFile> files = {{"a.txt", Mixed(std::min<std::size_t>(20011, piece * 500), 4)}};
    MemoryOutput out;
    ASSERT_EQ(Add(files, 2, out), lzh::ArchiveError::kNone) << piece;
    EXPECT_EQ(CheckedCopy(out.bytes, 1), lzh::ArchiveError::kNone) << piece;
  }
}

// With the real piece size, pieces cost under 0.5 % against one piece for the whole entry.
TEST(Pieces, CostLittleAgainstOnePiece) {
  const Bytes data = Mixed(5 * lzh::detail::kPieceSize + 77777, 5);
  const std::size_t pieced = EncodedInPieces(data, 2).size();
  std::size_t whole = 0;
  {
    PieceSizeScope one(data.size());
    whole = EncodedInPieces(data, 1).size();
  }
  EXPECT_LT(whole, pieced);  // the pieces are really there
  EXPECT_LT(static_cast<double>(pieced), whole * 1.005);
}

// A piece is checked alone before it is joined: it must decode to its input and use exactly its
// bits, or the joined stream would not decode as the pieces did one by one.
TEST(Pieces, APieceIsCheckedByDecodingItAlone) {
  const Bytes data = Mixed(50000, 6);
  VectorSink sink;
  std::uint8_t tail = 0;
  int tailBits = 0;
  lzh::Lh5Encoder encoder(sink);
  ASSERT_TRUE(encoder.Write(data.data(), data.size()));
  ASSERT_TRUE(encoder.FinishPiece(tail, tailBits));
  EXPECT_TRUE(lzh::detail::DecodesBackTo(sink.bytes, tail, tailBits, data, true));
  struct Case {
    const char* name;
    void (*spoil)(Bytes& packed, Bytes& original);
  };
  const Case cases[] = {
      {"a bit flipped", [](Bytes& packed, Bytes&) { packed[packed.size() / 2] ^= 0x10; }},
      {"a byte more", [](Bytes& packed, Bytes&) { packed.push_back(0); }},
      {"the last byte missing", [](Bytes& packed, Bytes&) { packed.pop_back(); }},
      {"other data", [](Bytes&, Bytes& original) { original[100] ^= 1; }},
      {"more data", [](Bytes&, Bytes& original) { original.push_back('x'); }},
  };
  for (const Case& c : cases) {
    Bytes packed = sink.bytes, original = data;
    c.spoil(packed, original);
    EXPECT_FALSE(lzh::detail::DecodesBackTo(packed, tail, tailBits, original, true)) << c.name;
  }
  // A whole stream ends in padding: not every bit is used.
  VectorSink whole;
  lzh::Lh5Encoder finished(whole);
  ASSERT_TRUE(finished.Write(data.data(), data.size()));
  ASSERT_TRUE(finished.Finish());
  EXPECT_TRUE(lzh::detail::DecodesBackTo(whole.bytes, 0, 0, data, false));
  EXPECT_FALSE(lzh::detail::DecodesBackTo(whole.bytes, 0, 0, data, true));
}

// A thread's encoder is restarted for file after file: each stream is the one a new encoder
// writes, whatever the encoder held before (a longer file, more distant matches).
TEST(Pieces, ARestartedEncoderWritesWhatANewOneWrites) {
  const Bytes before = Mixed(300000, 11);
  for (const Bytes& data : {Text(5000, 12), Mixed(70000, 13), Bytes{}}) {
    VectorSink fresh;
    lzh::Lh5Encoder newEncoder(fresh);
    ASSERT_TRUE(newEncoder.Write(data.data(), data.size()));
    ASSERT_TRUE(newEncoder.Finish());
    VectorSink first, again;
    lzh::Lh5Encoder reused(first);
    ASSERT_TRUE(reused.Write(before.data(), before.size()));
    ASSERT_TRUE(reused.Finish());
    reused.Restart(again);
    ASSERT_TRUE(reused.Write(data.data(), data.size()));
    ASSERT_TRUE(reused.Finish());
    EXPECT_TRUE(again.bytes == fresh.bytes) << data.size();
    EXPECT_EQ(reused.PackedSize(), fresh.bytes.size());
  }
}

}  // namespace
