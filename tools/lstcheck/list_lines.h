// A list file split into lines by the programs' own line rules (listfile::LineSplitter), each
// decoded from CP932, plus what those rules do silently to the file as a whole.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace lstcheck {

struct ListLine {
  int number = 0;      // 1-based, as an editor counts lines ending in LF
  std::wstring raw;    // untrimmed, without its line break
  bool validCp932 = true;
};

struct ListFile {
  std::vector<ListLine> lines;
  bool byteOrderMark = false;  // UTF-8 mark at the start: text of the first line to the programs
  int textAfterEofMark = 0;    // line of a byte 26 that has more than blanks behind it, else 0
};

ListFile SplitListFile(std::string_view bytes);

}  // namespace lstcheck
