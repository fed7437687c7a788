// Streaming -lh5- encoder: LZSS over the 8 KiB window with hash chains and lazy matching,
// static Huffman blocks split where separate tables pay off. Memory is fixed (about 0.6 MiB)
// whatever the input size.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "byte_stream.h"
#include "lh5_format.h"

namespace lzh {

struct Lh5BlockPlan;  // the tables and size of one block, private to the encoder

class Lh5Encoder {
 public:
  explicit Lh5Encoder(ByteSink& sink);
  // Starts a new stream into `sink`, as a new encoder would, keeping the memory: a thread that
  // encodes file after file allocates its tables once.
  void Restart(ByteSink& sink);
  // Feeds input; false once the sink has failed.
  bool Write(const std::uint8_t* data, std::size_t size);
  // Encodes the rest and the end padding; false when the sink failed.
  bool Finish();
  // Encodes the rest without the end padding, for a stream that goes on in another encoder's
  // output: the last bits that fill no byte go to `tail` (the low `tailBits` bits, 0 to 7).
  bool FinishPiece(std::uint8_t& tail, int& tailBits);
  std::uint64_t PackedSize() const { return packedSize_; }

 private:
  struct Token {
    std::uint16_t symbol;    // c symbol: literal or 256 + length - 3
    std::uint16_t distance;  // distance - 1 for matches
  };

  void ProcessInput(bool finishing);
  int LongestMatch(std::int32_t pos, int prevLength, std::int32_t& matchPos) const;
  void InsertHashes(std::int32_t from, std::int32_t to);  // positions from..to, both included
  void Slide();
  void AddLiteral(std::uint8_t byte);
  void AddMatch(int length, std::int32_t distance);
  void FlushTokens();
  void SplitAndWrite(std::size_t begin, std::size_t end, int depth, const Lh5BlockPlan& plan);
  void PutBits(int count, std::uint32_t value);
  void PutWaitingBytes();
  void FlushBytes();

  ByteSink* sink_;
  bool sinkFailed_ = false;
  std::uint64_t packedSize_ = 0;

  std::vector<std::uint8_t> buffer_;  // sliding input: window + look-ahead + zero slack
  std::vector<std::int32_t> head_;
  std::vector<std::int32_t> prev_;
  std::int32_t pos_ = 0;  // next position to parse
  std::int32_t end_ = 0;  // end of the valid input in buffer_
  std::int32_t hashed_ = 0;  // positions below this are in the hash chains
  int prevLength_ = kMinMatch - 1;
  std::int32_t prevMatchPos_ = 0;
  bool literalPending_ = false;

  std::vector<Token> tokens_;

  std::vector<std::uint8_t> out_;
  std::uint64_t bitBuffer_ = 0;
  int bitCount_ = 0;
};

// Joins the outputs of encoders that each encoded a piece of one input into one -lh5- stream:
// every piece starts a block with an empty window, so it decodes on from where the previous one
// ended once its bits follow that piece's last bit directly.
class Lh5StreamJoiner {
 public:
  explicit Lh5StreamJoiner(ByteSink& sink) : sink_(sink) {}
  // A piece's bytes and its tail from FinishPiece; false once the sink has failed.
  bool Append(const std::uint8_t* data, std::size_t size, std::uint8_t tail, int tailBits);
  // The end padding, as Lh5Encoder::Finish writes it.
  bool Finish();
  std::uint64_t PackedSize() const { return packedSize_; }

 private:
  bool Put(const std::uint8_t* data, std::size_t size);

  ByteSink& sink_;
  bool sinkFailed_ = false;
  std::uint64_t packedSize_ = 0;
  std::uint32_t carry_ = 0;  // bits not yet in a byte, the low carryBits_ of it
  int carryBits_ = 0;
  std::vector<std::uint8_t> shifted_;
};

}  // namespace lzh
