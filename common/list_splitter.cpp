#include <utility>

#include "common/list_reader.h"

namespace listfile {
namespace {
constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kEndOfFile = 26;
}  // namespace

std::string_view CutAtNul(std::string_view line) { return line.substr(0, line.find('\0')); }

LineSplitter::LineSplitter(LineSink onLine, std::size_t maxLineBytes)
    : onLine_(std::move(onLine)), maxLineBytes_(maxLineBytes) {}

bool LineSplitter::Feed(std::string_view chunk) {
  std::size_t i = 0;
  while (!done_ && i < chunk.size()) {
    if (pendingCr_) {
      pendingCr_ = false;
      if (chunk[i] == kLf) {
        ++i;
        lineStarted_ = false;
        done_ = !onLine_(line_);
        line_.clear();
        continue;
      }
      // A CR not followed by LF is dropped; the byte after it is looked at afresh.
    }
    // Copy the run of ordinary bytes in one go, so long lines cost no per-byte appends.
    std::size_t j = i;
    while (j < chunk.size() && chunk[j] != kCr && chunk[j] != kLf && chunk[j] != kEndOfFile) ++j;
    if (j > i) {
      if (maxLineBytes_ != 0 && j - i > maxLineBytes_ - line_.size()) {
        overlong_ = true;
        done_ = true;
        line_.clear();
        break;
      }
      line_.append(chunk.data() + i, j - i);
      lineStarted_ = true;
      i = j;
      continue;
    }
    const char c = chunk[i++];
    if (c == kCr) {
      pendingCr_ = true;
      lineStarted_ = true;
    } else if (c == kLf) {
      lineStarted_ = false;
      done_ = !onLine_(line_);
      line_.clear();
    } else {  // end-of-file mark: what came before it is the last line
      Finish();
    }
  }
  return !done_;
}

void LineSplitter::Finish() {
  if (done_) return;
  done_ = true;
  pendingCr_ = false;
  if (lineStarted_) {
    lineStarted_ = false;
    onLine_(line_);
    line_.clear();
  }
}

}  // namespace listfile
