// Doorman.lst: section headers, [INIT] keys and EXEC= entries are judged by the launcher's own
// rules (launchlist::HeaderOf, InitReader, EntryValue, IsSetupEntry, SplitSetupEntry); the lint
// rules below name what those rules skip or read differently.
#include <optional>
#include <string>

#include "common/text.h"
#include "launcher/list_rules.h"
#include "tools/lstcheck/known_names.h"
#include "tools/lstcheck/list_checks.h"
#include "tools/lstcheck/loader_probe.h"
#include "tools/lstcheck/medium_files.h"

namespace lstcheck {
namespace {

std::wstring Q(std::wstring_view s) { return L"\"" + std::wstring(s) + L"\""; }

bool IsCommandHeader(launchlist::Header h) {
  return h == launchlist::Header::Command1 || h == launchlist::Header::Command2 || h == launchlist::Header::Command3;
}

bool IsKnownKey(std::wstring_view keyWithEquals) {
  return IsInitKey(keyWithEquals) || text::UpperAscii(keyWithEquals) == kExecKey;
}

class LauncherListChecker {
 public:
  LauncherListChecker(const ListFile& file, const FileOptions& files, Reporter& report,
                      std::vector<std::filesystem::path>* setupLists)
      : file_(file), files_(files), report_(report), setupLists_(setupLists) {}

  void Run();

 private:
  void CheckInitLine(int line, std::wstring_view raw, std::wstring_view trimmed);
  void CheckEntry(int line, launchlist::Header section, std::wstring_view trimmed);
  void CheckSetupEntry(int line, launchlist::Header section, std::wstring_view value);
  void CheckOtherKey(int line, std::wstring_view trimmed, std::wstring_view where);
  void CheckProgram(int line, std::wstring_view program, const char* what);

  const ListFile& file_;
  const FileOptions& files_;
  Reporter& report_;
  std::vector<std::filesystem::path>* setupLists_;
  launcher::LauncherState state_;
  launcher::InitTexts texts_;
  bool initRead_ = true;  // the start-up still reads: no command-section header seen yet
  int firstSetupEntry_ = 0;
};

void LauncherListChecker::Run() {
  launchlist::InitReader reader(state_, texts_);
  launchlist::Header section = launchlist::Header::None;
  for (const ListLine& l : file_.lines) {
    const std::wstring trimmed = text::Trim(l.raw);
    if (initRead_) initRead_ = reader.Feed(l.raw);
    if (!l.validCp932)
      report_.Warning(l.number, "not-cp932", L"bytes that are not Shift-JIS (CP932) text; Japanese texts will be garbled");
    if (trimmed.empty() || trimmed[0] == L';') continue;
    const launchlist::Header header = launchlist::HeaderOf(trimmed);
    if (header != launchlist::Header::None) {
      section = header;
      continue;
    }
    if (trimmed.find(L'=') == std::wstring::npos) {
      if (trimmed[0] == L'[') {
        report_.Warning(l.number, "not-a-header", Q(trimmed) + L" is no section header and changes nothing");
      } else {
        const std::wstring_view word = std::wstring_view(trimmed).substr(0, trimmed.find_first_of(L" \t"));
        if (IsKnownKey(std::wstring(word) + L"="))
          report_.Error(l.number, "no-equals", L"no \"=\" in " + Q(trimmed) + L": the line is skipped");
        else
          report_.Warning(l.number, "no-equals", L"text without \"=\": the line is skipped");
      }
      continue;
    }
    if (section == launchlist::Header::Init) {
      CheckInitLine(l.number, l.raw, trimmed);
    } else if (IsCommandHeader(section)) {
      CheckEntry(l.number, section, trimmed);
    } else {
      std::wstring value;
      if (launchlist::EntryValue(trimmed, value))
        report_.Error(l.number, "exec-before-section", L"EXEC= before the first command section never runs");
      else
        report_.Error(l.number, "before-section", L"before [INIT]: " + Q(trimmed) + L" is ignored");
    }
  }
  if (firstSetupEntry_ != 0 && state_.resultFilePath.empty())
    report_.Error(firstSetupEntry_, "no-log",
                  L"no LOG= in [INIT]: the setup engine gets no result file and every setup step fails");
}

void LauncherListChecker::CheckInitLine(int line, std::wstring_view raw, std::wstring_view trimmed) {
  const std::size_t eq = trimmed.find(L'=');
  const std::wstring key = std::wstring(trimmed.substr(0, eq)) + L"=";
  const std::wstring_view value = trimmed.substr(eq + 1);
  if (!IsInitKey(key)) {
    CheckOtherKey(line, trimmed, L"[INIT]");
    return;
  }
  if (!initRead_) {
    // The start-up stops at the first command-section header: a later [INIT] is never read.
    report_.Error(line, "init-not-read", Q(key) + L" after a command section is never read");
    return;
  }
  const std::wstring upper = text::UpperAscii(key);
  if (upper == L"START=" || upper == L"MENTE=" || upper == L"DEL=") {
    // "N" switches nothing on, as intended; any other value that the launcher ignores is a slip.
    const bool explicitOff = upper != L"START=" && text::UpperAscii(value) == L"N";
    if (!InitLineTakesEffect(raw) && !explicitOff)
      report_.Error(line, "value-matches-nothing",
                    key + std::wstring(value) + L" matches nothing (" +
                        (upper == L"START=" ? L"0, 1 or 2" : L"Y") + L"): the line has no effect");
    return;
  }
  if (!value.empty() && value[0] == L' ')
    report_.Warning(line, "blank-after-equals", L"the value of " + key + L" begins with a blank, which is kept");
}

void LauncherListChecker::CheckEntry(int line, launchlist::Header section, std::wstring_view trimmed) {
  std::wstring value;
  if (!launchlist::EntryValue(trimmed, value)) {
    CheckOtherKey(line, trimmed, L"a command section");
    return;
  }
  if (launchlist::IsSetupEntry(value)) {
    CheckSetupEntry(line, section, value);
    return;
  }
  if (!value.empty() && value[0] == L' ')
    report_.Warning(line, "blank-after-equals", L"the command line of EXEC= begins with a blank, which is kept");
  CheckProgram(line, std::wstring_view(value).substr(0, value.find(L' ')), "program");
}

void LauncherListChecker::CheckSetupEntry(int line, launchlist::Header section, std::wstring_view value) {
  if (firstSetupEntry_ == 0) firstSetupEntry_ = line;
  const launchlist::SetupFields fields = launchlist::SplitSetupEntry(value);
  if (section == launchlist::Header::Command2 && state_.maintenanceDrive && (fields[1].empty() || fields[2].empty()))
    report_.Error(line, "setup-entry-fields",
                  L"with MENTE=Y a maintenance setup entry needs the button number and key name (fields 2 and 3): "
                  L"no drive is found and the entry " +
                      std::wstring(fields[3] == L"1" ? L"counts as failed" : L"is skipped"));
  CheckProgram(line, fields[0], "setup program");
  if (!files_.enabled) return;
  // The setup engine stops at once without its setup list beside it.
  const std::wstring folderPart = launchlist::FolderPart(fields[0]);
  const auto folder = folderPart.empty() ? std::optional<std::filesystem::path>(files_.medium)
                                         : FindOnMedium(files_.medium, folderPart);
  if (!folder) return;  // a missing folder is reported with the program
  const auto list = FindOnMedium(*folder, L"Stagehand.lst");
  if (!list) {
    report_.Error(line, "missing-setup-list",
                  L"no Stagehand.lst beside " + Q(fields[0]) + L": the setup engine stops at once");
  } else if (setupLists_ != nullptr) {
    setupLists_->push_back(*list);
  }
}

void LauncherListChecker::CheckOtherKey(int line, std::wstring_view trimmed, std::wstring_view where) {
  const std::size_t eq = trimmed.find(L'=');
  const std::wstring_view name = trimmed.substr(0, eq);
  const std::wstring key = std::wstring(name) + L"=";
  const std::wstring bare = text::Trim(name);
  if (bare != name && IsKnownKey(bare + L"=")) {
    report_.Error(line, "blank-before-equals",
                  L"blank before \"=\": " + Q(trimmed) + L" is no " + Q(bare + L"=") + L" line and is ignored");
  } else if (IsKnownKey(key)) {
    report_.Error(line, "wrong-section", Q(key) + L" does nothing in " + std::wstring(where));
  } else {
    report_.Error(line, "unknown-key", Q(key) + L" is no key of " + std::wstring(where) + L": the line is ignored");
  }
}

// Programs of EXEC= lie relative to the medium root.
void LauncherListChecker::CheckProgram(int line, std::wstring_view program, const char* what) {
  if (!files_.enabled) return;
  if (!files_.programFiles && IsProgramFile(program)) return;
  if (FindOnMedium(files_.medium, program)) return;
  report_.Error(line, "missing-file",
                std::wstring(what, what + std::char_traits<char>::length(what)) + L" " + Q(program) +
                    L" is not on the medium");
}

}  // namespace

void CheckLauncherList(const ListFile& file, const FileOptions& files, Reporter& report,
                       std::vector<std::filesystem::path>* setupLists) {
  LauncherListChecker(file, files, report, setupLists).Run();
}

}  // namespace lstcheck
