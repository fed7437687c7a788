// Pieces of another size for one test: small ones make many pieces of little data.
#pragma once
#include <cstddef>

#include "lzh_pieces.h"

namespace lzhtest {

class PieceSizeScope {
 public:
  explicit PieceSizeScope(std::size_t size) { lzh::detail::SetPieceSizeForTesting(size); }
  ~PieceSizeScope() { lzh::detail::SetPieceSizeForTesting(lzh::detail::kPieceSize); }
  PieceSizeScope(const PieceSizeScope&) = delete;
  PieceSizeScope& operator=(const PieceSizeScope&) = delete;
};

}  // namespace lzhtest
