// Stagehand.lst as the loader reads it: bytes split by the list line rules, each line converted
// from CP932 by the host's real conversion, then the setup list grammar. Rules checked: the
// capacities hold; commands are trimmed lines with "="; how the bytes arrive (chunk sizes) and
// whether lines end in LF or CR LF changes nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/list_reader.h"
#include "cp932.h"
#include "fuzz_check.h"
#include "setup/control/setup_list_parser.h"

namespace {

setup::SetupList Load(std::string_view bytes, std::size_t chunk) {
  setup::SetupList list;
  setuplist::SetupListParser parser(list);
  listfile::LineSplitter splitter([&parser](std::string_view line) {
    parser.ParseLine(fuzzcp::FromCp932(line));
    return true;
  });
  for (std::size_t i = 0; i < bytes.size(); i += chunk) {
    if (!splitter.Feed(bytes.substr(i, chunk))) break;
  }
  splitter.Finish();
  return list;
}

bool Same(const setup::SetupList& a, const setup::SetupList& b) {
  return a.lastVer == b.lastVer && a.ver == b.ver && a.verSec == b.verSec && a.title == b.title &&
         a.notes == b.notes && a.drive == b.drive && a.holder == b.holder && a.backupName == b.backupName &&
         a.backupPath == b.backupPath && a.execPyxe == b.execPyxe && a.serverFlag == b.serverFlag &&
         a.clientFlag == b.clientFlag && a.menuIconFlag == b.menuIconFlag && a.runtimeFlag == b.runtimeFlag &&
         a.pyxeSection == b.pyxeSection && a.commands == b.commands && a.backups == b.backups &&
         a.projectCopies == b.projectCopies && a.shortcutRemovals == b.shortcutRemovals;
}

bool IsTrimmed(const std::wstring& s) {
  return s.empty() || (static_cast<unsigned>(s.front()) > 32 && static_cast<unsigned>(s.back()) > 32);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t chunk = 1 + data[0] % 23;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  const setup::SetupList list = Load(bytes, bytes.size() + 1);
  FUZZ_REQUIRE(list.commands.size() <= setup::SetupList::kMaxCommands);
  FUZZ_REQUIRE(list.backups.size() <= setup::SetupList::kMaxBackups);
  FUZZ_REQUIRE(list.projectCopies.size() <= setup::SetupList::kMaxProjectCopies);
  FUZZ_REQUIRE(list.shortcutRemovals.size() <= setup::SetupList::kMaxShortcutRemovals);
  for (const std::wstring& command : list.commands) {
    FUZZ_REQUIRE(!command.empty() && IsTrimmed(command));
    FUZZ_REQUIRE(command.find(L'=') != std::wstring::npos && command.front() != L';');
  }
  // Values are verbatim after the "=", but a line is trimmed, so no value ends in a blank.
  for (const std::wstring* value : {&list.ver, &list.lastVer, &list.title, &list.drive, &list.holder})
    FUZZ_REQUIRE(value->empty() || static_cast<unsigned>(value->back()) > 32);
  // MESS= lines each add one line of notes.
  std::size_t breaks = 0;
  for (std::size_t at = list.notes.find(L"\r\n"); at != std::wstring::npos; at = list.notes.find(L"\r\n", at + 2))
    ++breaks;
  FUZZ_REQUIRE(list.notes.empty() || (list.notes.ends_with(L"\r\n") && breaks >= 1));

  FUZZ_REQUIRE(Same(list, Load(bytes, chunk)));
  std::string crlf;
  for (char c : bytes) {
    if (c == '\n') crlf.push_back('\r');
    crlf.push_back(c);
  }
  FUZZ_REQUIRE(Same(list, Load(crlf, chunk)));
  return 0;
}
