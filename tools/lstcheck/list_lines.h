// A list file split into lines by the programs' own line rules (listfile::LineSplitter), each
// decoded from CP932, plus what those rules do silently to the file as a whole.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace lstcheck {

struct ListLine {
  int number = 0;      // 1-based, as an editor counts lines ending in LF
  std::wstring raw;    // untrimmed, without its line break, up to a NUL byte as the programs read it
  bool validCp932 = true;
  bool cutAtNul = false;  // the line held a NUL byte; what followed it is not in raw
};

struct ListFile {
  std::vector<ListLine> lines;       // up to an over-long line, as far as the programs read
  bool byteOrderMark = false;  // UTF-8 mark at the start: text of the first line to the programs
  int textAfterEofMark = 0;    // line of a byte 26 that has more than blanks behind it, else 0
  int overlongLine = 0;        // line longer than listfile::kMaxLineBytes (the list is refused), else 0
};

ListFile SplitListFile(std::string_view bytes);

}  // namespace lstcheck
