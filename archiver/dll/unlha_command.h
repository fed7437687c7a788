// The two command lines the backup sends to Unlha:
//   a -a1 -w"<work folder>" <archive> <base folder> <entry>
//   s -gw2 -x1 -w"<work folder>" <archive> <destination folder>
// Any path may be quoted, e.g. a -a1 -w"C:\TEMP" "C:\Temp dir\BK.LZH" "D:\Sales -west\" *.*
// Portable text handling only, so it is tested in the host build too.
#pragma once
#include <optional>
#include <string>

namespace unlha {

struct Command {
  enum class Kind { kAdd, kMakeSfx } kind;
  std::string workFolder;  // empty when no -w switch came
  std::string archive;
  std::string folder;  // base folder (add) or destination folder (make SFX)
  std::string entry;   // add only
};

// Parses a command line in the ANSI code page. Returns nothing for a line that is not one of the
// two forms (unknown command or switch, missing or surplus parts).
std::optional<Command> ParseCommand(const std::string& line);

}  // namespace unlha
