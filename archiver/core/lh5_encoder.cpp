#include "lh5_encoder.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "huffman.h"

namespace lzh {

struct Lh5BlockPlan {
  std::uint32_t cFreq[kNumC];
  std::uint32_t pFreq[kNumP];
  std::uint32_t tFreq[kNumT];
  std::uint8_t cLen[kNumC];
  std::uint8_t pLen[kNumP];
  std::uint8_t tLen[kNumT];
  int cUsed, pUsed, tUsed;
  int cSingle, pSingle, tSingle;
  std::uint64_t bits;
};

namespace {

// Search effort of gzip -6, with lazy evaluation up to 32 instead of 16: on the benchmark corpus
// this is 0.15% smaller than jlha in about 0.7 of gzip -6's CPU time. The longer lazy limit and
// the deeper block split cost no measurable time; a longer chain gains 0.1% for 10% more time.
constexpr int kMaxChain = 128;
constexpr int kGoodLength = 8;    // a match this long already: search a quarter of the chain
constexpr int kNiceLength = 128;  // stop searching at this length
constexpr int kMaxLazy = 32;      // do not look for a better match after one this long

constexpr int kHashBits = 15;
constexpr std::int32_t kNil = -(1 << 30);
constexpr std::int32_t kInputCapacity = kWindowSize + (64 << 10);  // small: set up once per file
constexpr std::int32_t kSlack = kMaxMatch + 16;  // zeroed tail so comparisons may run over the end
constexpr std::int32_t kMinLookahead = kMaxMatch + kMinMatch + 1;
constexpr std::size_t kOutputChunk = 64 << 10;
constexpr std::size_t kInitialTokens = 4096;
constexpr int kMaxSplitDepth = 6;  // bounded anyway by kMinSplitTokens
constexpr std::size_t kMinSplitTokens = 2048;

inline int PositionClass(std::uint32_t distance) {  // bit length of distance - 1
  return distance ? 32 - __builtin_clz(distance) : 0;
}

using BlockPlan = Lh5BlockPlan;

int TrimmedCount(const std::uint8_t* lengths, int n) {
  while (n > 0 && lengths[n - 1] == 0) --n;
  return n;
}

int FirstUsed(const std::uint32_t* freq, int n) {
  for (int i = 0; i < n; ++i)
    if (freq[i]) return i;
  return 0;
}

// Walks the c lengths in the exact order they are sent and reports each t symbol with its extra
// bits. Used both to count t frequencies and to write them, so the two can never disagree.
template <typename Emit>
void ForEachCLengthSymbol(const std::uint8_t* cLen, Emit emit) {
  const int n = TrimmedCount(cLen, kNumC);
  int i = 0;
  while (i < n) {
    if (cLen[i] != 0) {
      emit(cLen[i] + 2, 0, 0u);
      ++i;
      continue;
    }
    int run = 1;
    while (i + run < n && cLen[i + run] == 0) ++run;
    i += run;
    if (run <= 2) {
      for (int k = 0; k < run; ++k) emit(0, 0, 0u);
    } else if (run <= 18) {
      emit(1, 4, static_cast<std::uint32_t>(run - 3));
    } else if (run == 19) {
      emit(0, 0, 0u);
      emit(1, 4, 15u);
    } else {
      emit(2, 9, static_cast<std::uint32_t>(run - 20));
    }
  }
}

template <typename Out>
void WritePtLengths(Out& out, const std::uint8_t* lengths, int numSymbols, int countBits, int special) {
  const int n = TrimmedCount(lengths, numSymbols);
  out(countBits, static_cast<std::uint32_t>(n));
  int i = 0;
  while (i < n) {
    int len = lengths[i++];
    if (len <= 6)
      out(3, static_cast<std::uint32_t>(len));
    else
      out(len - 3, (1u << (len - 3)) - 2);  // 111, then len-7 ones, then a zero
    if (i == special) {
      int zeros = 0;
      while (zeros < 3 && i + zeros < n && lengths[i + zeros] == 0) ++zeros;
      out(2, static_cast<std::uint32_t>(zeros));
      i += zeros;
    }
  }
}

// Everything of a block before its tokens: the three tables, or their single-symbol forms.
template <typename Out>
void WriteTables(Out& out, const BlockPlan& plan, const std::uint16_t* tCode) {
  if (plan.cUsed <= 1) {
    out(kTBits, 0u);
    out(kTBits, 0u);
    out(kCBits, 0u);
    out(kCBits, static_cast<std::uint32_t>(plan.cSingle));
  } else {
    if (plan.tUsed <= 1) {
      out(kTBits, 0u);
      out(kTBits, static_cast<std::uint32_t>(plan.tSingle));
    } else {
      WritePtLengths(out, plan.tLen, kNumT, kTBits, 3);
    }
    out(kCBits, static_cast<std::uint32_t>(TrimmedCount(plan.cLen, kNumC)));
    ForEachCLengthSymbol(plan.cLen, [&](int symbol, int extraBits, std::uint32_t extra) {
      out(plan.tLen[symbol], tCode[symbol]);
      out(extraBits, extra);
    });
  }
  if (plan.pUsed <= 1) {
    out(kPBits, 0u);
    out(kPBits, static_cast<std::uint32_t>(plan.pSingle));
  } else {
    WritePtLengths(out, plan.pLen, kNumP, kPBits, -1);
  }
}

template <typename TokenT>
void PlanBlock(const TokenT* tokens, std::size_t count, BlockPlan& plan) {
  std::fill(std::begin(plan.cFreq), std::end(plan.cFreq), 0u);
  std::fill(std::begin(plan.pFreq), std::end(plan.pFreq), 0u);
  std::fill(std::begin(plan.tFreq), std::end(plan.tFreq), 0u);
  for (std::size_t i = 0; i < count; ++i) {
    ++plan.cFreq[tokens[i].symbol];
    if (tokens[i].symbol >= 256) ++plan.pFreq[PositionClass(tokens[i].distance)];
  }
  plan.cUsed = BuildCodeLengths(plan.cFreq, kNumC, kMaxCodeLength, plan.cLen);
  plan.pUsed = BuildCodeLengths(plan.pFreq, kNumP, kMaxCodeLength, plan.pLen);
  plan.cSingle = FirstUsed(plan.cFreq, kNumC);
  plan.pSingle = FirstUsed(plan.pFreq, kNumP);
  plan.tUsed = 0;
  plan.tSingle = 0;
  std::fill(std::begin(plan.tLen), std::end(plan.tLen), std::uint8_t{0});
  if (plan.cUsed > 1) {
    ForEachCLengthSymbol(plan.cLen, [&](int symbol, int, std::uint32_t) { ++plan.tFreq[symbol]; });
    plan.tUsed = BuildCodeLengths(plan.tFreq, kNumT, kMaxCodeLength, plan.tLen);
    plan.tSingle = FirstUsed(plan.tFreq, kNumT);
  }
  std::uint64_t bits = 16;
  auto counter = [&bits](int n, std::uint32_t) { bits += static_cast<std::uint64_t>(n); };
  std::uint16_t tCode[kNumT] = {};  // code values do not change the size
  WriteTables(counter, plan, tCode);
  for (int i = 0; i < kNumC; ++i) bits += std::uint64_t{plan.cFreq[i]} * plan.cLen[i];
  for (int k = 0; k < kNumP; ++k) bits += std::uint64_t{plan.pFreq[k]} * (plan.pLen[k] + (k > 1 ? k - 1 : 0));
  plan.bits = bits;
}

// The three bytes at p, read as one little-endian word (the buffer's zeroed tail makes the fourth
// byte readable).
inline std::uint32_t Hash3(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return ((v & 0xFFFFFF) * 2654435761u) >> (32 - kHashBits);
}

inline std::uint16_t Load16(const std::uint8_t* p) {
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

inline int MatchLength(const std::uint8_t* a, const std::uint8_t* b, int maxLength) {
  int len = 0;
  while (len < maxLength) {
    std::uint64_t x, y;
    std::memcpy(&x, a + len, 8);
    std::memcpy(&y, b + len, 8);
    if (x != y) {
      len += __builtin_ctzll(x ^ y) >> 3;  // little-endian: first differing byte
      break;
    }
    len += 8;
  }
  return len < maxLength ? len : maxLength;
}

}  // namespace

Lh5Encoder::Lh5Encoder(ByteSink& sink)
    : sink_(&sink),
      buffer_(static_cast<std::size_t>(kInputCapacity + kSlack), 0),
      head_(std::size_t{1} << kHashBits, kNil),
      prev_(static_cast<std::size_t>(kWindowSize), kNil) {
  // Grown on demand: most files need a small part of a full block, and a full-block reservation
  // per file would make the allocator hand memory back and fault it in again for every file.
  tokens_.reserve(kInitialTokens);
  out_.reserve(kOutputChunk + 16);
}

void Lh5Encoder::Restart(ByteSink& sink) {
  sink_ = &sink;
  sinkFailed_ = false;
  packedSize_ = 0;
  std::fill(buffer_.begin(), buffer_.end(), std::uint8_t{0});
  std::fill(head_.begin(), head_.end(), kNil);
  std::fill(prev_.begin(), prev_.end(), kNil);
  pos_ = end_ = hashed_ = 0;
  prevLength_ = kMinMatch - 1;
  prevMatchPos_ = 0;
  literalPending_ = false;
  tokens_.clear();
  out_.clear();
  bitBuffer_ = 0;
  bitCount_ = 0;
}

void Lh5Encoder::InsertHashes(std::int32_t from, std::int32_t to) {
  const std::uint8_t* const buffer = buffer_.data();
  std::int32_t* const head = head_.data();
  std::int32_t* const prev = prev_.data();
  for (std::int32_t pos = from; pos <= to; ++pos) {
    const std::uint32_t h = Hash3(buffer + pos);
    prev[pos & (kWindowSize - 1)] = head[h];
    head[h] = pos;
  }
}

int Lh5Encoder::LongestMatch(std::int32_t pos, int prevLength, std::int32_t& matchPos) const {
  const int maxLength = std::min<std::int32_t>(kMaxMatch, end_ - pos);
  if (maxLength < kMinMatch) return 0;
  // A candidate at exactly the window size would share pos's slot in prev_, so distances stop
  // one short of 8192.
  const std::int32_t limit = pos - kWindowSize;
  int chain = prevLength >= kGoodLength ? kMaxChain >> 2 : kMaxChain;
  int best = prevLength;
  const std::uint8_t* const buffer = buffer_.data();
  const std::int32_t* const prev = prev_.data();
  const std::uint8_t* scan = buffer + pos;
  // A candidate longer than `best` matches bytes 0, 1, best - 1 and best (best >= 2): compared two
  // at a time first.
  std::uint16_t scanStart = Load16(scan), scanEnd = Load16(scan + best - 1);
  std::int32_t candidate = prev[pos & (kWindowSize - 1)];
  while (candidate > limit && candidate >= 0 && chain-- > 0) {
    const std::uint8_t* match = buffer + candidate;
    if (Load16(match + best - 1) == scanEnd && Load16(match) == scanStart) {
      int len = MatchLength(match, scan, maxLength);
      if (len > best) {
        best = len;
        matchPos = candidate;
        if (len >= kNiceLength || len >= maxLength) break;
        scanEnd = Load16(scan + best - 1);
      }
    }
    std::int32_t next = prev[candidate & (kWindowSize - 1)];
    if (next >= candidate) break;
    candidate = next;
  }
  return best > prevLength ? best : 0;
}

void Lh5Encoder::Slide() {
  const std::int32_t shift = ((pos_ - kWindowSize) / kWindowSize) * kWindowSize;
  if (shift <= 0) return;
  std::memmove(buffer_.data(), buffer_.data() + shift, static_cast<std::size_t>(end_ - shift));
  std::fill(buffer_.begin() + (end_ - shift), buffer_.end(), std::uint8_t{0});
  end_ -= shift;
  pos_ -= shift;
  hashed_ -= shift;
  for (auto& v : head_) v = v >= shift ? v - shift : kNil;
  for (auto& v : prev_) v = v >= shift ? v - shift : kNil;
}

bool Lh5Encoder::Write(const std::uint8_t* data, std::size_t size) {
  while (size > 0 && !sinkFailed_) {
    if (end_ == kInputCapacity) Slide();
    std::size_t room = static_cast<std::size_t>(kInputCapacity - end_);
    std::size_t n = std::min(room, size);
    std::memcpy(&buffer_[static_cast<std::size_t>(end_)], data, n);
    end_ += static_cast<std::int32_t>(n);
    data += n;
    size -= n;
    ProcessInput(false);
  }
  return !sinkFailed_;
}

// Lazy matching: a match found at one position is emitted only if the next position does not
// start a longer one.
void Lh5Encoder::ProcessInput(bool finishing) {
  while (pos_ < end_) {
    if (!finishing && end_ - pos_ < kMinLookahead) break;
    if (hashed_ <= pos_) {
      // Positions too near the end for three bytes are passed over, not hashed.
      InsertHashes(hashed_, std::min(pos_, end_ - kMinMatch));
      hashed_ = pos_ + 1;
    }
    int length = 0;
    std::int32_t matchPos = 0;
    if (prevLength_ < kMaxLazy && pos_ + kMinMatch <= end_) length = LongestMatch(pos_, prevLength_, matchPos);
    if (prevLength_ >= kMinMatch && length <= prevLength_) {
      AddMatch(prevLength_, prevMatchPos_);
      pos_ = pos_ - 1 + prevLength_;
      literalPending_ = false;
      prevLength_ = kMinMatch - 1;
      continue;
    }
    if (literalPending_) AddLiteral(buffer_[static_cast<std::size_t>(pos_ - 1)]);
    literalPending_ = true;
    if (length >= kMinMatch) {
      prevLength_ = length;
      prevMatchPos_ = pos_ - matchPos;  // kept as a distance: survives a slide
    } else {
      prevLength_ = kMinMatch - 1;
    }
    ++pos_;
  }
  if (finishing && literalPending_) {
    AddLiteral(buffer_[static_cast<std::size_t>(pos_ - 1)]);
    literalPending_ = false;
  }
}

void Lh5Encoder::AddLiteral(std::uint8_t byte) {
  tokens_.push_back(Token{byte, 0});
  if (tokens_.size() == kMaxBlockTokens) FlushTokens();
}

void Lh5Encoder::AddMatch(int length, std::int32_t distance) {
  tokens_.push_back(Token{static_cast<std::uint16_t>(256 + length - kMinMatch), static_cast<std::uint16_t>(distance - 1)});
  if (tokens_.size() == kMaxBlockTokens) FlushTokens();
}

void Lh5Encoder::FlushTokens() {
  if (!tokens_.empty()) {
    auto whole = std::make_unique<BlockPlan>();
    PlanBlock(tokens_.data(), tokens_.size(), *whole);
    SplitAndWrite(0, tokens_.size(), 0, *whole);
  }
  tokens_.clear();
}

// Halves a run of tokens while two tables cost fewer bits than one. plan is the run's own plan;
// the halves' plans made for the comparison are handed down, so no run is planned twice.
void Lh5Encoder::SplitAndWrite(std::size_t begin, std::size_t end, int depth, const Lh5BlockPlan& plan) {
  if (depth < kMaxSplitDepth && end - begin >= 2 * kMinSplitTokens) {
    const std::size_t mid = begin + (end - begin) / 2;
    auto left = std::make_unique<BlockPlan>();
    auto right = std::make_unique<BlockPlan>();
    PlanBlock(tokens_.data() + begin, mid - begin, *left);
    PlanBlock(tokens_.data() + mid, end - mid, *right);
    if (left->bits + right->bits < plan.bits) {
      SplitAndWrite(begin, mid, depth + 1, *left);
      SplitAndWrite(mid, end, depth + 1, *right);
      return;
    }
  }
  std::uint16_t cCode[kNumC], pCode[kNumP], tCode[kNumT];
  BuildCanonicalCodes(plan.cLen, kNumC, cCode);
  BuildCanonicalCodes(plan.pLen, kNumP, pCode);
  BuildCanonicalCodes(plan.tLen, kNumT, tCode);
  PutBits(16, static_cast<std::uint32_t>(end - begin));
  auto out = [this](int n, std::uint32_t v) { PutBits(n, v); };
  WriteTables(out, plan, tCode);
  for (std::size_t i = begin; i < end; ++i) {
    const Token& t = tokens_[i];
    PutBits(plan.cLen[t.symbol], cCode[t.symbol]);
    if (t.symbol >= 256) {
      int k = PositionClass(t.distance);
      PutBits(plan.pLen[k], pCode[k]);
      if (k > 1) PutBits(k - 1, t.distance & ((1u << (k - 1)) - 1));
    }
  }
}

// Bits wait in bitBuffer_ until 32 of them make four bytes (at most 16 come at a time).
void Lh5Encoder::PutBits(int count, std::uint32_t value) {
  bitBuffer_ = (bitBuffer_ << count) | (value & ((std::uint64_t{1} << count) - 1));
  bitCount_ += count;
  if (bitCount_ >= 32) {
    bitCount_ -= 32;
    const auto word = static_cast<std::uint32_t>(bitBuffer_ >> bitCount_);
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(word >> 24), static_cast<std::uint8_t>(word >> 16),
                                   static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)};
    out_.insert(out_.end(), bytes, bytes + 4);
    if (out_.size() >= kOutputChunk) FlushBytes();
  }
}

// The whole bytes still waiting go out; fewer than eight bits stay.
void Lh5Encoder::PutWaitingBytes() {
  while (bitCount_ >= 8) {
    bitCount_ -= 8;
    out_.push_back(static_cast<std::uint8_t>(bitBuffer_ >> bitCount_));
  }
}

void Lh5Encoder::FlushBytes() {
  if (out_.empty()) return;
  if (!sinkFailed_ && !sink_->Write(out_.data(), out_.size())) sinkFailed_ = true;
  packedSize_ += out_.size();
  out_.clear();
}

bool Lh5Encoder::Finish() {
  ProcessInput(true);
  FlushTokens();
  // Seven zero bits after the last block, as the reference encoder writes: one decoder loses the
  // final bytes without them.
  PutBits(7, 0);
  PutWaitingBytes();
  if (bitCount_ > 0) PutBits(8 - bitCount_, 0);
  PutWaitingBytes();
  FlushBytes();
  return !sinkFailed_;
}

bool Lh5Encoder::FinishPiece(std::uint8_t& tail, int& tailBits) {
  ProcessInput(true);
  FlushTokens();
  PutWaitingBytes();
  FlushBytes();
  tailBits = bitCount_;
  tail = static_cast<std::uint8_t>(bitBuffer_ & ((1u << bitCount_) - 1));
  return !sinkFailed_;
}

bool Lh5StreamJoiner::Put(const std::uint8_t* data, std::size_t size) {
  if (!sinkFailed_ && size > 0 && !sink_.Write(data, size)) sinkFailed_ = true;
  packedSize_ += size;
  return !sinkFailed_;
}

bool Lh5StreamJoiner::Append(const std::uint8_t* data, std::size_t size, std::uint8_t tail, int tailBits) {
  if (carryBits_ == 0) {
    if (!Put(data, size)) return false;
  } else {
    // Each byte is shifted right by the bits still waiting; its low bits wait for the next one.
    const int keep = carryBits_;
    const int shift = 8 - keep;
    std::uint32_t carry = carry_;
    shifted_.resize(std::min<std::size_t>(size, 64 << 10));
    while (size > 0) {
      const std::size_t n = std::min(size, shifted_.size());
      for (std::size_t i = 0; i < n; ++i) {
        shifted_[i] = static_cast<std::uint8_t>((carry << shift) | (data[i] >> keep));
        carry = data[i] & ((1u << keep) - 1);
      }
      if (!Put(shifted_.data(), n)) return false;
      data += n;
      size -= n;
    }
    carry_ = carry;
  }
  carry_ = (carry_ << tailBits) | (tail & ((1u << tailBits) - 1));
  carryBits_ += tailBits;
  if (carryBits_ >= 8) {
    carryBits_ -= 8;
    const std::uint8_t byte = static_cast<std::uint8_t>(carry_ >> carryBits_);
    carry_ &= (1u << carryBits_) - 1;
    return Put(&byte, 1);
  }
  return !sinkFailed_;
}

bool Lh5StreamJoiner::Finish() {
  // Seven zero bits, then zeros to the byte's end.
  const int bits = carryBits_ + 7;
  std::uint8_t bytes[2] = {static_cast<std::uint8_t>(carry_ << (8 - carryBits_)), 0};
  return Put(bytes, bits > 8 ? 2 : 1);
}

}  // namespace lzh
