#include "tools/lstcheck/list_lines.h"

#include "common/list_reader.h"
#include "tools/lstcheck/encoding.h"

namespace lstcheck {

ListFile SplitListFile(std::string_view bytes) {
  ListFile file;
  file.byteOrderMark = bytes.substr(0, 3) == "\xEF\xBB\xBF";
  listfile::LineSplitter splitter(
      [&file](std::string_view line) {
        ListLine l;
        l.number = static_cast<int>(file.lines.size()) + 1;
        const std::string_view used = listfile::CutAtNul(line);
        l.cutAtNul = used.size() != line.size();
        l.raw = DecodeCp932(used, &l.validCp932);
        file.lines.push_back(std::move(l));
        return true;
      },
      listfile::kMaxLineBytes);
  splitter.Feed(bytes);
  splitter.Finish();
  if (splitter.Overlong()) file.overlongLine = static_cast<int>(file.lines.size()) + 1;

  // Byte 26 ends the file for both programs; text behind it is never read.
  const std::size_t eof = bytes.find('\x1A');
  if (eof != std::string_view::npos &&
      bytes.find_first_not_of(" \t\r\n\x1A", eof) != std::string_view::npos) {
    int line = 1;
    for (std::size_t i = 0; i < eof; ++i)
      if (bytes[i] == '\n') ++line;
    file.textAfterEofMark = line;
  }
  return file;
}

}  // namespace lstcheck
