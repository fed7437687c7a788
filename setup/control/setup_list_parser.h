// The grammar of Stagehand.lst, one line at a time. Portable, so the rules are tested natively;
// the loader (setup_list.h) feeds it the lines of the file.
#pragma once
#include <string_view>

#include "setup/control/setup_state.h"

namespace setuplist {

class SetupListParser {
 public:
  // Empties what a load starts without: the lists, BACKUPNAME, BACKUPPATH, VER and the [PYXE] flag.
  explicit SetupListParser(setup::SetupList& list);

  // Takes one raw line (untrimmed, without its line break). Lines that fit no rule are skipped.
  void ParseLine(std::wstring_view rawLine);

 private:
  enum class Section { kNone, kSetup, kCommands, kPyxe };

  bool TakeHeader(std::wstring_view line);
  void TakeSetupEntry(std::wstring_view line);
  void TakePyxeEntry(std::wstring_view line);
  void TakeCommand(std::wstring_view line);

  setup::SetupList& list_;
  Section section_ = Section::kNone;
};

}  // namespace setuplist
