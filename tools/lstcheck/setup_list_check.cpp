// Stagehand.lst: every line goes through the setup engine's own loader (SetupListParser); what the
// loader did with it (section, stored or not) is read back from its state, and the lint rules
// below say what the line will then do at run time.
#include <algorithm>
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

// A plain-text line without "=" that starts with a key or command name lost its "=".
bool StartsWithKnownName(std::wstring_view line) {
  const std::wstring_view word = line.substr(0, line.find_first_of(L" \t"));
  return !CommandOrCheck(word).empty() || IsAnySetupKey(std::wstring(word) + L"=");
}

enum class MacroPlace { kCommand, kPyxeValue };

class SetupListChecker {
 public:
  SetupListChecker(const ListFile& file, const std::filesystem::path& listFolder, const FileOptions& files,
                   Reporter& report)
      : file_(file), listFolder_(listFolder), files_(files), report_(report) {}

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

    if (!l.validCp932)
      report_.Warning(l.number, "not-cp932", L"bytes that are not Shift-JIS (CP932) text; Japanese texts will be garbled");
    if (trimmed.empty() || trimmed[0] == L';') continue;
    if (SetupHeaderOf(trimmed) != SetupSection::kNone) continue;
    if (trimmed.find(L'=') == std::wstring::npos) {
      if (trimmed[0] == L'[')
        report_.Warning(l.number, "not-a-header",
                        Q(trimmed) + L" is no section header: the lines below still belong to " +
                            std::wstring(SectionName(section)));
      else if (StartsWithKnownName(trimmed))
        report_.Error(l.number, "no-equals", L"no \"=\" in " + Q(trimmed) + L": the line is skipped");
      else
        report_.Warning(l.number, "no-equals", L"text without \"=\": the line is skipped");
      continue;
    }
    switch (section) {
      case SetupSection::kNone:
        report_.Error(l.number, "before-section", L"before the first section header: " + Q(trimmed) + L" is ignored");
        break;
      case SetupSection::kSetup:
      case SetupSection::kPyxe:
        CheckKeyLine(l.number, section, trimmed, sizeBefore, list);
        break;
      case SetupSection::kCommands:
        if (list.commands.size() == sizeBefore) {
          report_.Error(l.number, "over-capacity",
                        L"[COMMANDS] holds " + std::to_wstring(setup::SetupList::kMaxCommands) +
                            L" entries; this one is ignored");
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
      report_.Error(line, "wrong-section",
                    Q(key) + L" is a key of " + std::wstring(SectionName(OtherKeySection(section))) +
                        L"; in " + std::wstring(SectionName(section)) + L" it is ignored");
    } else if (bare != name && IsAnySetupKey(bare + L"=")) {
      report_.Error(line, "blank-before-equals",
                    L"blank before \"=\": " + Q(trimmed) + L" is no " + Q(bare + L"=") + L" line and is ignored");
    } else if (!CommandOrCheck(name).empty()) {
      report_.Error(line, "wrong-section",
                    L"command " + Q(name) + L" outside [COMMANDS]: ignored in " + std::wstring(SectionName(section)));
    } else {
      report_.Error(line, "unknown-key",
                    Q(key) + L" is no key of " + std::wstring(SectionName(section)) + L": the line is ignored");
    }
    return;
  }
  const std::wstring upper = text::UpperAscii(key);
  if (upper == L"BACKUP=" || upper == L"PRJCPY=" || upper == L"DELSHORTCUT=") {
    if (ListSize(list, section, trimmed) == listSizeBefore) {
      const std::size_t capacity = upper == L"BACKUP="   ? setup::SetupList::kMaxBackups
                                   : upper == L"PRJCPY=" ? setup::SetupList::kMaxProjectCopies
                                                         : setup::SetupList::kMaxShortcutRemovals;
      report_.Error(line, "over-capacity",
                    L"more than " + std::to_wstring(capacity) + L" " + key + L" entries: this one is ignored");
      return;
    }
  }
  if (!value.empty() && value[0] == L' ')
    report_.Warning(line, "blank-after-equals", L"the value of " + key + L" begins with a blank, which is kept");
  if (upper == L"PRJCPY=" || upper == L"DELSHORTCUT=") CheckListEntry(line, upper, value);
  if (upper == L"PRJCPY=" || upper == L"EXECPYXE=") CheckMacros(line, value, MacroPlace::kPyxeValue);
}

// The runtime preparation stops at the first empty PRJCPY= or DELSHORTCUT= entry.
void SetupListChecker::CheckListEntry(int line, std::wstring_view key, std::wstring_view value) {
  int& emptyAt = key == L"PRJCPY=" ? emptyProjectCopy_ : emptyShortcutRemoval_;
  if (emptyAt != 0) {
    report_.Error(line, "after-empty-entry",
                  L"never processed: the empty " + std::wstring(key) + L" entry on line " + std::to_wstring(emptyAt) +
                      L" ends the list");
    return;
  }
  if (value.empty()) {
    emptyAt = line;
    return;
  }
  if (key == L"PRJCPY=" && value.find(L',') == std::wstring_view::npos)
    report_.Error(line, "missing-comma", L"PRJCPY= needs SOURCE,DESTINATION: without a \",\" the project copy fails");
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
      report_.Error(line, "blank-before-equals",
                    L"blank around the name: " + Q(name) + L" is no command " + Q(CommandOrCheck(bare)) +
                        L"; the entry does nothing");
    } else if (IsAnySetupKey(std::wstring(name) + L"=")) {
      report_.Error(line, "wrong-section",
                    Q(std::wstring(name) + L"=") + L" is a key of " +
                        std::wstring(SectionName(KeySection(std::wstring(name) + L"="))) +
                        L"; in [COMMANDS] it is an unknown command and does nothing");
    } else {
      report_.Error(line, "unknown-command", L"unknown command " + Q(name) + L": the entry does nothing");
    }
    return;
  }
  if (!check.empty()) {
    CheckCheckValue(line, check, args);
    return;
  }
  if (!args.empty() && args[0] == L' ')
    report_.Warning(line, "blank-after-equals", L"the arguments of " + std::wstring(command) + L" begin with a blank, which is kept");
  const bool macroForm = entry.find(L'$') != std::wstring_view::npos;
  CheckMacros(line, entry, MacroPlace::kCommand);

  const std::size_t commas = static_cast<std::size_t>(std::count(args.begin(), args.end(), L','));
  auto missingComma = [&](const wchar_t* what) {
    report_.Error(line, "missing-comma", std::wstring(command) + L" without \",\": " + what);
  };
  if (command == L"Copy" && macroForm && commas == 0)
    missingComma(L"the macro form needs SOURCE,DESTINATION; the copy fails");
  else if (command == L"CopyA" && commas == 0)
    missingComma(L"SOURCE,DESTINATION are both empty; the append fails");
  else if (command == L"Vmnu" && commas == 0)
    missingComma(L"nothing happens, not even the copy");
  else if (command == L"Ini" && commas < 2)
    missingComma(L"N,KEY,VALUE needs two commas; nothing is written");
  else if (command == L"DelIni" && commas == 0)
    missingComma(L"N,KEY needs a comma; nothing is removed");

  if (files_.enabled && !macroForm) {
    if (command == L"Copy") CheckSource(line, command, FileNamePart(args));
    if (command == L"CopyA" && commas > 0) CheckSource(line, command, args.substr(0, args.find(L',')));
  }
}

void SetupListChecker::CheckCheckValue(int line, std::wstring_view check, std::wstring_view value) {
  const std::wstring upper = text::UpperAscii(value);
  if (check == L"Search") {
    if (upper != L"DRIVE" && upper != L"HOLDER" && upper != L"ALL")
      report_.Error(line, "bad-search", L"Search=" + std::wstring(value) + L" does nothing: the values are Drive, Holder and All");
  } else if (check == L"HolderCheck") {
    // "N" is the written way of saying "no check"; any other value but "Y" is a slip.
    if (upper != L"Y" && upper != L"N")
      report_.Error(line, "bad-holdercheck", L"HolderCheck=" + std::wstring(value) + L" does nothing: only Y checks the install folder");
  } else if (check == L"DiskSpace") {
    if (!IsInt32(value))
      report_.Error(line, "bad-diskspace",
                    L"DiskSpace=" + std::wstring(value) +
                        L" is no whole number from -2147483648 to 2147483647: it counts as 0 and the check always passes");
  } else {
    const std::wstring_view target = value.substr(0, value.find(L','));
    if (target.find(L'$') != std::wstring_view::npos)
      report_.Error(line, "macro-in-check",
                    std::wstring(check) + L" target " + Q(target) + L": check values are not expanded, \"$\" stays as written");
  }
}

void SetupListChecker::CheckMacros(int line, std::wstring_view text, MacroPlace place) {
  std::set<std::string> reported;
  auto once = [&](const char* code, Severity severity, std::wstring message) {
    if (reported.insert(code).second) report_.Add(line, severity, code, std::move(message));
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
      once("unknown-macro", Severity::kWarning,
           L"\"$\" at column " + std::to_wstring(at + 1) + L" starts no path macro and stays as written");
    } else if (place == MacroPlace::kCommand && macro == L"$CH") {
      once("macro-not-expanded", Severity::kError, L"$CH is not expanded in command entries and stays as written");
    } else if (place == MacroPlace::kPyxeValue && (macro == L"$KL" || macro == L"$CH" || macro == L"$TS")) {
      once("macro-not-expanded", Severity::kError,
           std::wstring(macro) + L" is not expanded in PRJCPY= and EXECPYXE= and stays as written");
    } else if (macro == kPyxeOnlyMacro && !pyxe_) {
      once("macro-without-pyxe", Severity::kError, L"$M has a value only in a list with a [PYXE] section; here it stays as written");
    }
  }
}

void SetupListChecker::CheckSource(int line, std::wstring_view command, std::wstring_view relative) {
  if (!files_.programFiles && IsProgramFile(relative)) return;
  if (FindOnMedium(listFolder_, relative)) return;
  report_.Error(line, "missing-file",
                std::wstring(command) + L" source " + Q(relative) + L" is not in the setup list's folder");
}

}  // namespace

void CheckSetupList(const ListFile& file, const std::filesystem::path& listFolder, const FileOptions& files,
                    Reporter& report) {
  SetupListChecker(file, listFolder, files, report).Run();
}

}  // namespace lstcheck
