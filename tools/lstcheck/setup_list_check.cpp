// Stagehand.lst: every line goes through the setup engine's own loader (SetupListParser); what the
// loader did with it (section, stored or not) is read back from its state, and the lint rules
// below say what the line will then do at run time.
#include <algorithm>
#include <optional>
#include <set>
#include <string>

#include "common/text.h"
#include "tools/lstcheck/known_names.h"
#include "tools/lstcheck/list_checks.h"
#include "tools/lstcheck/loader_probe.h"
#include "tools/lstcheck/medium_files.h"

namespace lstcheck {
namespace {

std::wstring Q(std::wstring_view s) { return L"\"" + std::wstring(s) + L"\""; }

SetupSection OtherKeySection(SetupSection s) {
  return s == SetupSection::kSetup ? SetupSection::kPyxe : SetupSection::kSetup;
}

bool IsAnySetupKey(std::wstring_view keyWithEquals) {
  return IsSetupKey(SetupSection::kSetup, keyWithEquals) || IsSetupKey(SetupSection::kPyxe, keyWithEquals);
}

// Which section a key belongs to, for messages.
SetupSection KeySection(std::wstring_view keyWithEquals) {
  return IsSetupKey(SetupSection::kSetup, keyWithEquals) ? SetupSection::kSetup : SetupSection::kPyxe;
}

std::wstring_view CommandOrCheck(std::wstring_view name) {
  const std::wstring_view command = FindName(kCommands, name);
  return command.empty() ? FindName(kChecks, name) : command;
}

// The text after the last "\" or ":" (all of it without either): what plain-form Copy copies.
std::wstring_view FileNamePart(std::wstring_view path) {
  const std::size_t cut = path.find_last_of(L"\\:");
  return cut == std::wstring_view::npos ? path : path.substr(cut + 1);
}

// A file name against a name pattern of the archiver: "*" any run, "?" one character, a to z in
// any case. One pass with a single fallback point, so a long run of stars in a list cannot make it
// slow.
bool NameMatches(std::wstring_view name, std::wstring_view pattern) {
  const auto same = [](wchar_t a, wchar_t b) {
    const auto up = [](wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c; };
    return up(a) == up(b);
  };
  std::size_t n = 0, p = 0, star = std::wstring_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == L'?' || (pattern[p] != L'*' && same(pattern[p], name[n])))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == L'*') {
      star = p++;
      resume = n;
    } else if (star != std::wstring_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  return p == pattern.size();
}

// Whether a BACKUP= entry (relative to the install folder) takes the install record that the
// setup engine writes there.
bool TakesInstallRecord(std::wstring_view entry) {
  while (entry.starts_with(L".\\") || entry.starts_with(L"./")) entry.remove_prefix(2);
  if (entry.find_first_of(L"\\/:") != std::wstring_view::npos) return false;
  return NameMatches(L"Version.dat", entry);
}

// The pre-flight pass reads DiskSpace as a signed 32-bit decimal number; anything else is 0.
bool IsInt32(std::wstring_view v) {
  std::size_t i = 0;
  bool negative = false;
  if (i < v.size() && (v[i] == L'+' || v[i] == L'-')) negative = v[i++] == L'-';
  if (i == v.size()) return false;
  long long n = 0;
  for (; i < v.size(); ++i) {
    if (v[i] < L'0' || v[i] > L'9') return false;
    n = n * 10 + (v[i] - L'0');
    if (n > 2147483648LL) return false;
  }
  return negative || n <= 2147483647LL;
}

// What in the arguments of an Exec command line moves the folder that Exec makes current into the
// arguments: a "\" or ":", or a path macro, whose value always holds one ("$CH" is not expanded in
// commands). The program is the first word, or the text in double quotes that opens the line.
std::wstring FolderMarkInArguments(std::wstring_view commandLine) {
  std::size_t end = 0;
  if (!commandLine.empty() && commandLine[0] == L'"') {
    end = commandLine.find(L'"', 1);
    end = end == std::wstring_view::npos ? commandLine.size() : end + 1;
  } else {
    end = std::min(commandLine.find_first_of(L" \t"), commandLine.size());
  }
  const std::wstring_view arguments = commandLine.substr(end);
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == L'\\' || arguments[i] == L':') return L"\"" + std::wstring(1, arguments[i]) + L"\"";
    if (arguments[i] != L'$') continue;
    for (std::wstring_view m : kMacros)
      if (m != L"$CH" && text::StartsWithNoCase(arguments.substr(i), m)) return std::wstring(m);
  }
  return {};
}

// A plain-text line without "=" that starts with a key or command name lost its "=".
bool StartsWithKnownName(std::wstring_view line) {
  const std::wstring_view word = line.substr(0, line.find_first_of(L" \t"));
  return !CommandOrCheck(word).empty() || IsAnySetupKey(std::wstring(word) + L"=");
}

// How many folders the list's folder lies below the medium root, or nothing for a list that is
// not on the medium.
std::optional<std::size_t> DepthOnMedium(const std::filesystem::path& folder, const FileOptions& files) {
  if (!files.enabled) return std::nullopt;
  std::error_code ec;
  const std::filesystem::path root = std::filesystem::weakly_canonical(files.medium, ec);
  if (ec) return std::nullopt;
  const std::filesystem::path at = std::filesystem::weakly_canonical(folder.empty() ? "." : folder, ec);
  if (ec) return std::nullopt;
  const std::filesystem::path relative = at.lexically_relative(root);
  if (relative.empty()) return std::nullopt;  // another drive or root
  std::size_t depth = 0;
  for (const std::filesystem::path& part : relative) {
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") ++depth;
  }
  return depth;
}

enum class MacroPlace { kCommand, kPyxeValue };

class SetupListChecker {
 public:
  SetupListChecker(const ListFile& file, const std::filesystem::path& listFolder, const FileOptions& files,
                   Reporter& report)
      : file_(file), listFolder_(listFolder), files_(files), report_(report),
        listDepth_(DepthOnMedium(listFolder, files)) {}

  void Run();

 private:
  void CheckKeyLine(int line, SetupSection section, std::wstring_view trimmed, std::size_t listSizeBefore,
                    const setup::SetupList& list);
  void CheckListEntry(int line, std::wstring_view key, std::wstring_view value);
  void CheckCommand(int line, std::wstring_view entry);
  void CheckCheckValue(int line, std::wstring_view check, std::wstring_view value);
  void CheckMacros(int line, std::wstring_view text, MacroPlace place);
  void CheckSource(int line, std::wstring_view command, std::wstring_view relative);

  const ListFile& file_;
  const std::filesystem::path& listFolder_;
  const FileOptions& files_;
  Reporter& report_;
  std::optional<std::size_t> listDepth_;  // below the medium root; unset when not on the medium
  bool pyxe_ = false;
  int emptyProjectCopy_ = 0;     // line of an empty PRJCPY= entry, which ends that list
  int emptyShortcutRemoval_ = 0;  // the same for DELSHORTCUT=
};

// The size of the list that a list key fills, so a full list shows as an entry not taken.
std::size_t ListSize(const setup::SetupList& list, SetupSection section, std::wstring_view trimmed) {
  if (section == SetupSection::kCommands) return list.commands.size();
  if (text::StartsWithNoCase(trimmed, L"BACKUP=")) return list.backups.size();
  if (text::StartsWithNoCase(trimmed, L"PRJCPY=")) return list.projectCopies.size();
  if (text::StartsWithNoCase(trimmed, L"DELSHORTCUT=")) return list.shortcutRemovals.size();
  return 0;
}

void SetupListChecker::Run() {
  {
    // "$M" is defined by a [PYXE] header anywhere in the list, also below the commands.
    setup::SetupList list;
    setuplist::SetupListParser parser(list);
    for (const ListLine& l : file_.lines) parser.ParseLine(l.raw);
    pyxe_ = list.pyxeSection;
  }
  setup::SetupList list;
  setuplist::SetupListParser parser(list);
  for (const ListLine& l : file_.lines) {
    const std::wstring trimmed = text::Trim(l.raw);
    const SetupSection section = CurrentSection(parser, list);
    const std::size_t sizeBefore = ListSize(list, section, trimmed);
    parser.ParseLine(l.raw);

    if (!l.validCp932) report_.Report(l.number, Msg::kNotCp932);
    if (trimmed.empty() || trimmed[0] == L';') continue;
    if (SetupHeaderOf(trimmed) != SetupSection::kNone) continue;
    if (trimmed.find(L'=') == std::wstring::npos) {
      if (trimmed[0] == L'[' && section == SetupSection::kNone)
        report_.Report(l.number, Msg::kSetupNotAHeaderNoSection, {Q(trimmed)});
      else if (trimmed[0] == L'[')
        report_.Report(l.number, Msg::kSetupNotAHeader, {Q(trimmed), SectionName(section)});
      else if (StartsWithKnownName(trimmed))
        report_.Report(l.number, Msg::kNoEqualsKnownName, {Q(trimmed)});
      else
        report_.Report(l.number, Msg::kNoEqualsText);
      continue;
    }
    switch (section) {
      case SetupSection::kNone:
        report_.Report(l.number, Msg::kSetupBeforeSection, {Q(trimmed)});
        break;
      case SetupSection::kSetup:
      case SetupSection::kPyxe:
        CheckKeyLine(l.number, section, trimmed, sizeBefore, list);
        break;
      case SetupSection::kCommands:
        if (list.commands.size() == sizeBefore) {
          report_.Report(l.number, Msg::kCommandsFull, {std::to_wstring(setup::SetupList::kMaxCommands)});
        } else {
          CheckCommand(l.number, trimmed);
        }
        break;
    }
  }
}

void SetupListChecker::CheckKeyLine(int line, SetupSection section, std::wstring_view trimmed,
                                    std::size_t listSizeBefore, const setup::SetupList& list) {
  const std::size_t eq = trimmed.find(L'=');
  const std::wstring_view name = trimmed.substr(0, eq);
  const std::wstring_view value = trimmed.substr(eq + 1);
  const std::wstring key = std::wstring(name) + L"=";
  if (!IsSetupKey(section, key)) {
    const std::wstring bare = text::Trim(name);
    if (IsSetupKey(OtherKeySection(section), key)) {
      report_.Report(line, Msg::kKeyOfOtherSection,
                     {Q(key), SectionName(OtherKeySection(section)), SectionName(section)});
    } else if (bare != name && IsAnySetupKey(bare + L"=")) {
      report_.Report(line, Msg::kBlankBeforeEquals, {Q(trimmed), Q(bare + L"=")});
    } else if (!CommandOrCheck(name).empty()) {
      report_.Report(line, Msg::kCommandOutsideCommands, {Q(name), SectionName(section)});
    } else {
      report_.Report(line, Msg::kSetupUnknownKey, {Q(key), SectionName(section)});
    }
    return;
  }
  const std::wstring upper = text::UpperAscii(key);
  if (upper == L"BACKUP=" || upper == L"PRJCPY=" || upper == L"DELSHORTCUT=") {
    if (ListSize(list, section, trimmed) == listSizeBefore) {
      const std::size_t capacity = upper == L"BACKUP="   ? setup::SetupList::kMaxBackups
                                   : upper == L"PRJCPY=" ? setup::SetupList::kMaxProjectCopies
                                                         : setup::SetupList::kMaxShortcutRemovals;
      report_.Report(line, Msg::kListFull, {std::to_wstring(capacity), key});
      return;
    }
  }
  if (!value.empty() && value[0] == L' ') report_.Report(line, Msg::kBlankAfterEquals, {key});
  if (upper == L"BACKUP=" && TakesInstallRecord(value)) report_.Report(line, Msg::kBackupTakesInstallRecord, {Q(value)});
  if (upper == L"PRJCPY=" || upper == L"DELSHORTCUT=") CheckListEntry(line, upper, value);
  if (upper == L"PRJCPY=" || upper == L"EXECPYXE=") CheckMacros(line, value, MacroPlace::kPyxeValue);
}

// The runtime preparation stops at the first empty PRJCPY= or DELSHORTCUT= entry.
void SetupListChecker::CheckListEntry(int line, std::wstring_view key, std::wstring_view value) {
  int& emptyAt = key == L"PRJCPY=" ? emptyProjectCopy_ : emptyShortcutRemoval_;
  if (emptyAt != 0) {
    report_.Report(line, Msg::kAfterEmptyEntry, {key, std::to_wstring(emptyAt)});
    return;
  }
  if (value.empty()) {
    emptyAt = line;
    return;
  }
  if (key == L"PRJCPY=" && value.find(L',') == std::wstring_view::npos)
    report_.Report(line, Msg::kProjectCopyWithoutComma);
}

void SetupListChecker::CheckCommand(int line, std::wstring_view entry) {
  const std::size_t eq = entry.find(L'=');
  const std::wstring_view name = entry.substr(0, eq);
  const std::wstring_view args = entry.substr(eq + 1);
  const std::wstring_view command = FindName(kCommands, name);
  const std::wstring_view check = FindName(kChecks, name);
  if (command.empty() && check.empty()) {
    const std::wstring bare = text::Trim(name);
    if (bare != name && !CommandOrCheck(bare).empty()) {
      report_.Report(line, Msg::kBlankAroundCommand, {Q(name), Q(CommandOrCheck(bare))});
    } else if (IsAnySetupKey(std::wstring(name) + L"=")) {
      report_.Report(line, Msg::kKeyInCommands,
                     {Q(std::wstring(name) + L"="), SectionName(KeySection(std::wstring(name) + L"="))});
    } else {
      report_.Report(line, Msg::kUnknownCommand, {Q(name)});
    }
    return;
  }
  if (!check.empty()) {
    CheckCheckValue(line, check, args);
    return;
  }
  if (!args.empty() && args[0] == L' ') report_.Report(line, Msg::kBlankAfterCommand, {command});
  const bool macroForm = entry.find(L'$') != std::wstring_view::npos;
  CheckMacros(line, entry, MacroPlace::kCommand);

  const std::size_t commas = static_cast<std::size_t>(std::count(args.begin(), args.end(), L','));
  if (command == L"Copy" && macroForm && commas == 0)
    report_.Report(line, Msg::kCopyMacroWithoutComma);
  else if (command == L"CopyA" && commas == 0)
    report_.Report(line, Msg::kCopyAWithoutComma);
  else if (command == L"Vmnu" && commas == 0)
    report_.Report(line, Msg::kVmnuWithoutComma);
  else if (command == L"Ini" && commas < 2)
    report_.Report(line, Msg::kIniWithoutComma);
  else if (command == L"DelIni" && commas == 0)
    report_.Report(line, Msg::kDelIniWithoutComma);

  if (command == L"Exec") {
    const std::wstring mark = FolderMarkInArguments(args);
    if (!mark.empty()) report_.Report(line, Msg::kExecFolderInArguments, {mark});
  }

  if (files_.enabled && !macroForm) {
    if (command == L"Copy") CheckSource(line, command, FileNamePart(args));
    if (command == L"CopyA" && commas > 0) CheckSource(line, command, args.substr(0, args.find(L',')));
  }
}

void SetupListChecker::CheckCheckValue(int line, std::wstring_view check, std::wstring_view value) {
  const std::wstring upper = text::UpperAscii(value);
  if (check == L"Search") {
    if (upper != L"DRIVE" && upper != L"HOLDER" && upper != L"ALL")
      report_.Report(line, Msg::kBadSearch, {value});
  } else if (check == L"HolderCheck") {
    // "N" is the written way of saying "no check"; any other value but "Y" is a slip.
    if (upper != L"Y" && upper != L"N")
      report_.Report(line, Msg::kBadHolderCheck, {value});
  } else if (check == L"DiskSpace") {
    if (!IsInt32(value))
      report_.Report(line, Msg::kBadDiskSpace, {value});
    else if (value.find(L'-') != std::wstring_view::npos && value.find_first_not_of(L"-0") != std::wstring_view::npos)
      report_.Report(line, Msg::kNegativeDiskSpace, {value});
  } else {
    const std::wstring_view target = value.substr(0, value.find(L','));
    if (target.find(L'$') != std::wstring_view::npos)
      report_.Report(line, Msg::kMacroInCheck, {check, Q(target)});
  }
}

void SetupListChecker::CheckMacros(int line, std::wstring_view text, MacroPlace place) {
  std::set<std::string> reported;
  auto once = [&](Msg msg, std::initializer_list<Arg> args) {
    if (reported.insert(EntryOf(msg).code).second) report_.Report(line, msg, args);
  };
  for (std::size_t at = text.find(L'$'); at != std::wstring_view::npos; at = text.find(L'$', at + 1)) {
    std::wstring_view macro;
    for (std::wstring_view m : kMacros) {
      if (text::StartsWithNoCase(text.substr(at), m)) {
        macro = m;
        break;
      }
    }
    if (macro.empty()) {
      once(Msg::kUnknownMacro, {std::to_wstring(at + 1)});
    } else if (place == MacroPlace::kCommand && macro == L"$CH") {
      once(Msg::kChNotExpanded, {});
    } else if (place == MacroPlace::kPyxeValue && (macro == L"$KL" || macro == L"$CH" || macro == L"$TS")) {
      once(Msg::kPyxeMacroNotExpanded, {macro});
    } else if (macro == kPyxeOnlyMacro && !pyxe_) {
      once(Msg::kMacroWithoutPyxe, {});
    }
  }
}

void SetupListChecker::CheckSource(int line, std::wstring_view command, std::wstring_view relative) {
  if (!files_.programFiles && IsProgramFile(relative)) return;
  if (listDepth_ && PlaceOnMedium(relative, *listDepth_) == PathPlace::kClimbsOut) {
    report_.Report(line, Msg::kSourceClimbsOut, {command, Q(relative)});
    return;
  }
  if (FindOnMedium(listFolder_, relative)) return;
  report_.Report(line, Msg::kMissingSource, {command, Q(relative)});
}

}  // namespace

void CheckSetupList(const ListFile& file, const std::filesystem::path& listFolder, const FileOptions& files,
                    Reporter& report) {
  SetupListChecker(file, listFolder, files, report).Run();
}

}  // namespace lstcheck
