// A list file read as the programs' ReadListFile reads it, from memory: the list line rules,
// each line cut at a NUL byte and converted from CP932 (the host's iconv).
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "common/list_reader.h"
#include "cp932.h"

namespace fuzzlist {

struct ListLines {
  std::vector<std::string> raw;    // bytes of each line up to a NUL
  std::vector<std::wstring> lines;  // the same converted
  bool overlong = false;  // the programs refuse such a list whole
};

// convert=false leaves `lines` empty: comparing raw lines is enough where only the splitting
// differs, and conversion is most of the cost.
inline ListLines ReadListLines(std::string_view bytes, std::size_t chunk,
                               std::size_t maxLineBytes = listfile::kMaxLineBytes, bool convert = true) {
  ListLines out;
  listfile::LineSplitter splitter(
      [&out, convert](std::string_view line) {
        out.raw.emplace_back(listfile::CutAtNul(line));
        if (convert) out.lines.push_back(fuzzcp::FromCp932(out.raw.back()));
        return true;
      },
      maxLineBytes);
  for (std::size_t i = 0; i < bytes.size(); i += chunk) {
    if (!splitter.Feed(bytes.substr(i, chunk))) break;
  }
  out.overlong = splitter.Overlong();
  if (!out.overlong) splitter.Finish();
  return out;
}

}  // namespace fuzzlist
