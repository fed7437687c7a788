// Stagehand.lst as the loader reads it: bytes split by the list line rules, each line converted
// from CP932 by the host's real conversion, then the setup list grammar. Rules checked: the
// capacities hold; commands are trimmed lines with "="; how the bytes arrive (chunk sizes) and
// whether lines end in LF or CR LF changes no line; a line limit refuses exactly the lists with a
// longer line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "list_file.h"
#include "setup/control/setup_list_parser.h"

namespace {

setup::SetupList Parse(const std::vector<std::wstring>& lines) {
  setup::SetupList list;
  setuplist::SetupListParser parser(list);
  for (const std::wstring& line : lines) parser.ParseLine(line);
  return list;
}

bool IsTrimmed(const std::wstring& s) {
  return s.empty() || (static_cast<unsigned>(s.front()) > 32 && static_cast<unsigned>(s.back()) > 32);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t chunk = 1 + data[0] % 23;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  const fuzzlist::ListLines file = fuzzlist::ReadListLines(bytes, bytes.size() + 1);
  FUZZ_REQUIRE(!file.overlong);  // inputs stay far below the limit
  const setup::SetupList list = Parse(file.lines);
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

  // How the bytes arrive, and LF or CR LF, change no line.
  FUZZ_REQUIRE(fuzzlist::ReadListLines(bytes, chunk, listfile::kMaxLineBytes, false).raw == file.raw);
  std::string crlf;
  for (char c : bytes) {
    if (c == '\n') crlf.push_back('\r');
    crlf.push_back(c);
  }
  FUZZ_REQUIRE(fuzzlist::ReadListLines(crlf, chunk, listfile::kMaxLineBytes, false).raw == file.raw);

  // With a line limit: refused exactly when a line read before the Ctrl+Z is longer than the
  // limit, and until then the same lines as without one.
  const std::size_t limit = 1 + data[0] % 97;
  const fuzzlist::ListLines& all = file;
  const fuzzlist::ListLines limited = fuzzlist::ReadListLines(bytes, chunk, limit, false);
  const std::string_view read = bytes.substr(0, bytes.find('\x1A'));
  bool tooLong = false;
  std::size_t length = 0;
  for (char c : read) {
    if (c == '\n') length = 0;
    else if (c != '\r') tooLong = tooLong || ++length > limit;
  }
  FUZZ_REQUIRE(limited.overlong == tooLong);
  FUZZ_REQUIRE(limited.raw.size() <= all.raw.size());
  for (std::size_t i = 0; i < limited.raw.size(); ++i) FUZZ_REQUIRE(limited.raw[i] == all.raw[i]);
  if (!tooLong) FUZZ_REQUIRE(limited.raw == all.raw);
  return 0;
}
