// The line reader of the list files (setup list and launcher list).
//
// File format: ANSI text; a line ends at LF or CR LF; a CR not followed by LF is dropped; byte 26
// (Ctrl+Z) ends the file; no byte-order mark is recognised (its bytes are text of the first line);
// a last line without a line break still counts. A line ends for the programs at a NUL byte inside
// it (the rest is never read), and a list with a line longer than kMaxLineBytes is refused whole.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace listfile {

// The longest line a list file may hold, in bytes without its line break: 256 KiB, twice what two
// paths of the longest length Windows takes (32,767 characters) need in Shift-JIS. A longer line is
// damage, not a list entry; reading it whole could exhaust memory (a file of one multi-gigabyte line).
inline constexpr std::size_t kMaxLineBytes = 256 * 1024;

// The part of a line that the programs use: up to its first NUL byte. Windows calls end a path at
// a NUL, so what follows it would be logged and shown but never run.
std::string_view CutAtNul(std::string_view line);

// Splits a byte stream, fed in chunks of any size, into raw byte lines. Memory is bounded by the
// longest line. Portable, so the rules are tested natively.
class LineSplitter {
 public:
  // Receives one line without its line break; the view is valid during the call only. Returning
  // false stops the splitter: further input is ignored.
  using LineSink = std::function<bool(std::string_view line)>;

  // maxLineBytes 0: lines of any length. Otherwise a line longer than that stops the splitter
  // before it is handed over (Overlong() tells), so memory stays bounded by the limit.
  explicit LineSplitter(LineSink onLine, std::size_t maxLineBytes = 0);

  // Feeds the next chunk. Returns false once no more input is wanted (byte 26 seen, the sink asked
  // to stop, or an over-long line); the caller may stop reading then.
  bool Feed(std::string_view chunk);

  // End of input: hands over a last line that has no line break. Call once, after the last Feed.
  void Finish();

  // A line went over the limit; it and everything after it were not handed over.
  bool Overlong() const { return overlong_; }

 private:
  LineSink onLine_;
  std::size_t maxLineBytes_;
  bool overlong_ = false;
  std::string line_;
  bool lineStarted_ = false;  // some byte (a dropped CR included) belongs to the current line
  bool pendingCr_ = false;    // the previous byte was a CR; it ends the line only before an LF
  bool done_ = false;
};

#ifdef _WIN32
// Reads a list file line by line: opened for reading with read sharing, each line cut at a NUL byte,
// converted from the ANSI code page and handed to onLine untrimmed (callers trim). Stops early when
// onLine returns false. Returns 0, or the I/O error code of the failed open or read: an
// operating-system error code (2, 3, 4, 5, 32, ...) as GetLastError reported it, or 106 (invalid
// input) for a line longer than kMaxLineBytes; the lines before it have been handed over then.
int ReadListFile(const std::wstring& path, const std::function<bool(const std::wstring& line)>& onLine);
#endif

}  // namespace listfile
