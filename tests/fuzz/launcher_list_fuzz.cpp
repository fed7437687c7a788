// Doorman.lst as the launcher reads it: bytes split by the list line rules, CP932 by the host's
// real conversion, the [INIT] reader, then the command sections' entries turned into the command
// lines the launcher starts. Rules checked:
// - nothing after the first command-section header changes the [INIT] result, and chunking or
//   CR LF line ends change nothing;
// - a setup entry's command line, split by the setup engine's own command-line splitter, gives
//   back exactly the program path, drive argument, result file and step number; the program path
//   of any other entry and the remover's two paths come back whole;
// - field split, drive and folder parts and the result-code judgement keep their promises.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "list_file.h"
#include "launcher/list_rules.h"
#include "setup/control/command_line.h"

namespace {

std::vector<std::wstring> Lines(std::string_view bytes, std::size_t chunk) {
  const fuzzlist::ListLines file = fuzzlist::ReadListLines(bytes, chunk);
  FUZZ_REQUIRE(!file.overlong);  // inputs stay far below the limit
  return file.lines;
}

struct Init {
  launcher::LauncherState state;
  launcher::InitTexts texts;
  bool stopped = false;
  bool operator==(const Init& o) const {
    return state.startMode == o.state.startMode && state.maintenanceDrive == o.state.maintenanceDrive &&
           state.removeInstaller == o.state.removeInstaller && state.resultFilePath == o.state.resultFilePath &&
           state.guardedPrograms == o.state.guardedPrograms && texts.hasTitle == o.texts.hasTitle &&
           texts.title == o.texts.title && texts.messages == o.texts.messages && stopped == o.stopped;
  }
};

Init ReadInit(const std::vector<std::wstring>& lines) {
  Init init;
  init.state.tempFolder = L"C:\\Users\\op\\AppData\\Local\\Temp\\";
  launchlist::InitReader reader(init.state, init.texts);
  for (const std::wstring& line : lines) {
    if (!reader.Feed(line)) {
      init.stopped = true;
      break;
    }
  }
  return init;
}

std::wstring Trim(std::wstring_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned>(s[e - 1]) <= 32) --e;
  return std::wstring(s.substr(b, e - b));
}

// Text that stays one argument inside double quotes: no quote, no line-ending control character.
bool Quotable(std::wstring_view s) {
  for (wchar_t c : s)
    if (c == L'"' || (static_cast<unsigned>(c) < 32 && c != L'\t')) return false;
  return true;
}

// Text that stays one argument without quotes.
bool Bare(std::wstring_view s) {
  if (s.empty()) return false;
  for (wchar_t c : s)
    if (c == L'"' || static_cast<unsigned>(c) <= 32) return false;
  return true;
}

void CheckEntry(const std::wstring& value, const std::wstring& medium, const std::wstring& resultFile, int step) {
  const launchlist::SetupFields fields = launchlist::SplitSetupEntry(value);
  std::wstring joined, noBlanks;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    FUZZ_REQUIRE(fields[i].find(L' ') == std::wstring::npos);
    if (i > 0 && !fields[i].empty()) FUZZ_REQUIRE(!fields[i - 1].empty());
    joined += fields[i];
  }
  for (wchar_t c : value)
    if (c != L' ') noBlanks.push_back(c);
  FUZZ_REQUIRE(joined == noBlanks);

  // The maintenance drive comes from a decoded settings value, here the entry's second field.
  const std::wstring drive = launchlist::DriveFromDecoded(fields[1]);
  FUZZ_REQUIRE(!drive.empty() && drive.size() <= 3 && drive.back() == L'\\');

  if (launchlist::IsSetupEntry(value)) {
    for (const std::wstring& argument : {std::wstring(L"00"), drive}) {
      const std::wstring line = launchlist::SetupCommandLine(medium, fields[0], argument, resultFile, step);
      const std::wstring program = medium + L"\\" + fields[0];
      if (!Quotable(program) || !Bare(argument) || !Quotable(resultFile)) continue;
      std::vector<std::wstring> expected{program, argument};
      if (!resultFile.empty()) expected.push_back(resultFile);  // an empty one is no argument at all
      expected.push_back(std::to_wstring(step));
      FUZZ_REQUIRE(cmdline::SplitCommandLine(line) == expected);
      expected.erase(expected.begin());
      FUZZ_REQUIRE(cmdline::ProgramArguments(line) == expected);
      const std::wstring folder = launchlist::FolderPart(program);
      FUZZ_REQUIRE(program.starts_with(folder) && !folder.empty());
      FUZZ_REQUIRE(program.substr(folder.size()).find_first_of(L"\\:") == std::wstring::npos);
    }
  } else {
    const std::wstring line = launchlist::ProgramCommandLine(medium, value);
    std::wstring program = value;
    std::wstring rest;
    if (!value.empty() && value[0] == L'"') {
      if (value.find(L'"', 1) != std::wstring::npos) {
        program = value.substr(1, value.find(L'"', 1) - 1);
        rest = value.substr(value.find(L'"', 1) + 1);
      }
    } else if (value.find_first_of(L" \t") != std::wstring::npos) {
      program = value.substr(0, value.find_first_of(L" \t"));
      rest = value.substr(value.find_first_of(L" \t"));
    }
    FUZZ_REQUIRE(line.ends_with(rest));
    const std::wstring path = medium + L"\\" + program;
    if (Quotable(path) && (rest.empty() || rest[0] == L' ' || rest[0] == L'\t')) {
      const std::vector<std::wstring> args = cmdline::SplitCommandLine(line);
      FUZZ_REQUIRE(!args.empty() && args[0] == path);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t chunk = 1 + data[0] % 19;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::vector<std::wstring> lines = Lines(bytes, bytes.size() + 1);

  const Init init = ReadInit(lines);
  std::string crlf;
  for (char c : bytes) {
    if (c == '\n') crlf.push_back('\r');
    crlf.push_back(c);
  }
  FUZZ_REQUIRE(ReadInit(Lines(crlf, chunk)) == init);
  bool commandHeader = false;
  for (const std::wstring& line : lines) {
    const launchlist::Header h = launchlist::HeaderOf(Trim(line));
    commandHeader = commandHeader || (h != launchlist::Header::None && h != launchlist::Header::Init);
  }
  FUZZ_REQUIRE(init.stopped == commandHeader);
  // Lines after the first command-section header are never read.
  std::vector<std::wstring> more = lines;
  for (const wchar_t* extra : {L"[INIT]", L"TITLE=later", L"MESS=later", L"START=2", L"PG=LATER.EXE"})
    more.emplace_back(extra);
  const Init extended = ReadInit(more);
  if (commandHeader) FUZZ_REQUIRE(extended == init);
  else FUZZ_REQUIRE(extended.texts.title == L"later" && extended.state.startMode == 2);

  // The command sections, with the first line (as a folder) standing for the medium's start folder.
  std::wstring startFolder = lines.empty() ? std::wstring(L"E:\\") : Trim(lines[0]);
  if (startFolder.empty() || startFolder.back() != L'\\') startFolder += L'\\';
  const std::wstring medium = launchlist::MediumDrive(startFolder);
  FUZZ_REQUIRE(startFolder.starts_with(medium));
  if (Quotable(startFolder)) {
    const std::vector<std::wstring> remover = cmdline::SplitCommandLine(launchlist::RemoverCommandLine(startFolder));
    FUZZ_REQUIRE((remover == std::vector<std::wstring>{startFolder + L"SWEEPER2.EXE", startFolder + L"*.*", L"n"}));
  }
  // Which entries each flow runs: the maintenance flow shares none with a new install.
  std::vector<bool> runsNew(lines.size()), runsMaintenance(lines.size());
  for (const auto& [variant, prefectural] : {std::pair{launchlist::FlowVariant::NewInstall, false},
                                             std::pair{launchlist::FlowVariant::NewInstall, true},
                                             std::pair{launchlist::FlowVariant::Maintenance, false}}) {
    bool runs = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::wstring line = Trim(lines[i]);
      if (!line.empty() && line[0] == L'[') runs = launchlist::SectionRuns(launchlist::HeaderOf(line), variant, prefectural);
      if (!runs) continue;
      (variant == launchlist::FlowVariant::Maintenance ? runsMaintenance : runsNew)[i] = true;
    }
  }
  for (std::size_t i = 0; i < lines.size(); ++i) FUZZ_REQUIRE(!(runsNew[i] && runsMaintenance[i]));

  int step = 0;
  for (const std::wstring& raw : lines) {
    const std::wstring line = Trim(raw);
    std::wstring value;
    if (!launchlist::EntryValue(line, value)) continue;
    FUZZ_REQUIRE(line.size() == value.size() + 5);
    CheckEntry(value, medium, init.state.resultFilePath, ++step);

    // A result code fails unless, trimmed, it sorts before "10".
    const std::wstring code = Trim(value);
    FUZZ_REQUIRE(launchlist::IsFailureCode(value) == !(code < std::wstring(L"10")));
    FUZZ_REQUIRE(launchlist::StepFailed(value, true) == (code.empty() || !(code < std::wstring(L"10"))));
    FUZZ_REQUIRE(launchlist::StepFailed(value, false) == (!code.empty() && !(code < std::wstring(L"10"))));
  }
  return 0;
}
