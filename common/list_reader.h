// The line reader of the list files (setup list and launcher list).
//
// File format: ANSI text, lines of any length; a line ends at LF or CR LF; a CR not followed by
// LF is dropped; byte 26 (Ctrl+Z) ends the file; no byte-order mark is recognised (its bytes are
// text of the first line); a last line without a line break still counts.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace listfile {

// Splits a byte stream, fed in chunks of any size, into raw byte lines. Memory is bounded by the
// longest line. Portable, so the rules are tested natively.
class LineSplitter {
 public:
  // Receives one line without its line break; the view is valid during the call only. Returning
  // false stops the splitter: further input is ignored.
  using LineSink = std::function<bool(std::string_view line)>;

  explicit LineSplitter(LineSink onLine);

  // Feeds the next chunk. Returns false once no more input is wanted (byte 26 seen, or the sink
  // asked to stop); the caller may stop reading then.
  bool Feed(std::string_view chunk);

  // End of input: hands over a last line that has no line break. Call once, after the last Feed.
  void Finish();

 private:
  LineSink onLine_;
  std::string line_;
  bool lineStarted_ = false;  // some byte (a dropped CR included) belongs to the current line
  bool pendingCr_ = false;    // the previous byte was a CR; it ends the line only before an LF
  bool done_ = false;
};

#ifdef _WIN32
// Reads a list file line by line: opened for reading with read sharing, each line converted from
// the ANSI code page and handed to onLine untrimmed (callers trim). Stops early when onLine
// returns false. Returns 0, or the I/O error code of the failed open or read: an operating-system
// error code (2, 3, 4, 5, 32, ...) as GetLastError reported it.
int ReadListFile(const std::wstring& path, const std::function<bool(const std::wstring& line)>& onLine);
#endif

}  // namespace listfile
