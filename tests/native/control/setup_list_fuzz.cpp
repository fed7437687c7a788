// Any bytes as setup list lines: the parser never crashes and keeps its capacities.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "setup/control/setup_list_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  setup::SetupList list;
  setuplist::SetupListParser parser(list);
  std::wstring line;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      parser.ParseLine(line);
      line.clear();
    } else {
      line.push_back(static_cast<wchar_t>(data[i]));
    }
  }
  parser.ParseLine(line);
  if (list.commands.size() > setup::SetupList::kMaxCommands ||
      list.backups.size() > setup::SetupList::kMaxBackups ||
      list.projectCopies.size() > setup::SetupList::kMaxProjectCopies ||
      list.shortcutRemovals.size() > setup::SetupList::kMaxShortcutRemovals) {
    std::abort();
  }
  return 0;
}
