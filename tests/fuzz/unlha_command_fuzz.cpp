// The archiver's command-line parser. Rules checked for every input line:
// - a parsed command, written out again with its paths quoted, parses to the same command;
// - the backup's own unquoted form, built from parts without blanks, parses back to those parts;
// - every part is free of quotes, and the line's case of the command letter does not matter.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "unlha_command.h"

namespace {

bool Same(const unlha::Command& a, const unlha::Command& b) {
  return a.kind == b.kind && a.workFolder == b.workFolder && a.archive == b.archive && a.folder == b.folder &&
         a.entry == b.entry;
}

std::string Render(const unlha::Command& c) {
  std::string line = c.kind == unlha::Command::Kind::kAdd ? "a -a1" : "s -gw2 -x1";
  if (!c.workFolder.empty()) line += " -w\"" + c.workFolder + "\"";
  line += " \"" + c.archive + "\" \"" + c.folder + "\"";
  if (c.kind == unlha::Command::Kind::kAdd) line += " \"" + c.entry + "\"";
  return line;
}

bool EndsWithNoCase(const std::string& s, const std::string& tail) {
  if (s.size() < tail.size()) return false;
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char c = s[s.size() - tail.size() + i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c != tail[i]) return false;
  }
  return true;
}

// A part of the backup's plain form: no blanks, quotes or tabs, not a switch.
bool PlainPart(const std::string& s) {
  return !s.empty() && s.find_first_of(" \t\"") == std::string::npos && s[0] != '-';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  const std::optional<unlha::Command> command = unlha::ParseCommand(line);
  if (command) {
    for (const std::string* part : {&command->workFolder, &command->archive, &command->folder, &command->entry})
      FUZZ_REQUIRE(part->find('"') == std::string::npos);
    if (command->kind == unlha::Command::Kind::kMakeSfx) FUZZ_REQUIRE(command->entry.empty());
    const std::optional<unlha::Command> again = unlha::ParseCommand(Render(*command));
    FUZZ_REQUIRE(again && Same(*command, *again));
  }

  // The input read as the parts of the plain form, separated by NUL bytes.
  std::vector<std::string> parts(1);
  for (char c : line) {
    if (c == '\0') parts.emplace_back();
    else parts.back().push_back(c);
  }
  if (parts.size() >= 4) {
    const std::string& work = parts[0];
    const std::string archive = parts[1] + ".LZH";
    const std::string& folder = parts[2];
    const std::string& entry = parts[3];
    if (PlainPart(archive) && PlainPart(folder) && PlainPart(entry) && folder.back() == '\\' &&
        !EndsWithNoCase(parts[1], ".LZH") && work.find('"') == std::string::npos && !work.empty()) {
      const std::string add = "a -a1 -w\"" + work + "\" " + archive + " " + folder + " " + entry;
      const auto parsed = unlha::ParseCommand(add);
      FUZZ_REQUIRE(parsed && parsed->kind == unlha::Command::Kind::kAdd);
      FUZZ_REQUIRE(parsed->workFolder == work && parsed->archive == archive && parsed->folder == folder &&
                   parsed->entry == entry);
      const std::string sfx = "S -gw2 -x1 -w\"" + work + "\" " + archive + " " + folder;
      const auto made = unlha::ParseCommand(sfx);
      FUZZ_REQUIRE(made && made->kind == unlha::Command::Kind::kMakeSfx);
      FUZZ_REQUIRE(made->archive == archive && made->folder == folder && made->entry.empty());
    }
  }
  return 0;
}
