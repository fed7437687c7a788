// Doorman.lst: section headers, [INIT] keys and EXEC= entries are judged by the launcher's own
// rules (launchlist::HeaderOf, InitReader, EntryValue, IsSetupEntry, SplitSetupEntry,
// SplitProgramEntry); the lint rules below name what those rules skip or read differently.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/text.h"
#include "launcher/list_rules.h"
#include "tools/lstcheck/known_names.h"
#include "tools/lstcheck/list_checks.h"
#include "tools/lstcheck/loader_probe.h"
#include "tools/lstcheck/medium_files.h"

namespace lstcheck {
namespace {

std::wstring Q(std::wstring_view s) { return L"\"" + std::wstring(s) + L"\""; }

// The folder of a setup program as the administrator wrote it; "\\" for one at the medium root.
std::wstring FolderOf(std::wstring_view program) {
  const std::wstring folder = launchlist::FolderPart(program);
  return folder.empty() ? L"\\" : folder;
}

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
  void CheckOtherKey(int line, std::wstring_view trimmed, bool inInit);
  bool CheckProgram(int line, std::wstring_view program, Msg missing);
  void CheckMaintenanceCoverage();

  // A setup folder and the entries that run it (upper-cased folder part of field 1).
  struct FolderUse {
    std::wstring program;          // field 1 of its first entry, as written
    int newInstallLine = 0;        // first [COMMAND1] or [COMMAND3] entry
    bool command1 = false;
    bool command3 = false;
    int maintenanceLine = 0;       // first [COMMAND2] entry
    bool maintenanceRequired = false;
    bool listFound = true;         // false when the medium check found no Stagehand.lst beside it
  };

  const ListFile& file_;
  const FileOptions& files_;
  Reporter& report_;
  std::vector<std::filesystem::path>* setupLists_;
  launcher::LauncherState state_;
  launcher::InitTexts texts_;
  bool initRead_ = true;  // the start-up still reads: no command-section header seen yet
  int firstSetupEntry_ = 0;
  std::map<std::wstring, FolderUse> folders_;
};

void LauncherListChecker::Run() {
  launchlist::InitReader reader(state_, texts_);
  launchlist::Header section = launchlist::Header::None;
  for (const ListLine& l : file_.lines) {
    const std::wstring trimmed = text::Trim(l.raw);
    if (initRead_) initRead_ = reader.Feed(l.raw);
    if (!l.validCp932) report_.Report(l.number, Msg::kNotCp932);
    if (trimmed.empty() || trimmed[0] == L';') continue;
    const launchlist::Header header = launchlist::HeaderOf(trimmed);
    if (header != launchlist::Header::None) {
      section = header;
      continue;
    }
    if (trimmed.find(L'=') == std::wstring::npos) {
      if (trimmed[0] == L'[') {
        report_.Report(l.number, Msg::kLauncherNotAHeader, {Q(trimmed)});
      } else {
        const std::wstring_view word = std::wstring_view(trimmed).substr(0, trimmed.find_first_of(L" \t"));
        if (IsKnownKey(std::wstring(word) + L"="))
          report_.Report(l.number, Msg::kNoEqualsKnownName, {Q(trimmed)});
        else
          report_.Report(l.number, Msg::kNoEqualsText);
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
        report_.Report(l.number, Msg::kExecBeforeSection);
      else
        report_.Report(l.number, Msg::kLauncherBeforeSection, {Q(trimmed)});
    }
  }
  if (firstSetupEntry_ != 0 && state_.resultFilePath.empty()) report_.Report(firstSetupEntry_, Msg::kNoLog);
  CheckMaintenanceCoverage();
}

// A PC keeps what every setup folder of its edition installed only when the maintenance install
// runs each of those folders again: a folder left out stays at the old version, and what it added
// to a file that another folder copies again is gone (the prefectural codes appended to CODES.DAT,
// after the body's maintenance copied CODES.DAT anew). A folder of one edition only must not be
// required in [COMMAND2], or the PCs of the other edition fail there. Judged only for media that
// have a maintenance install of their setup folders at all (START=1 offers none).
void LauncherListChecker::CheckMaintenanceCoverage() {
  if (state_.startMode == 1) return;
  bool anyMaintenance = false;
  for (const auto& [key, use] : folders_) anyMaintenance = anyMaintenance || use.maintenanceLine != 0;
  if (!anyMaintenance) return;
  for (const auto& [key, use] : folders_) {
    if (!use.listFound) continue;  // reported already: without its list the folder installs nothing
    if (use.newInstallLine != 0 && use.maintenanceLine == 0) {
      const std::wstring entry = L"EXEC=" + use.program + (use.command1 ? L" 1 Drive 1" : L" <N> <key> 0");
      report_.Report(use.newInstallLine, Msg::kMaintenanceMissesFolder, {Q(FolderOf(use.program)), Q(entry)});
    }
    if (use.command3 && !use.command1 && use.maintenanceLine != 0 && use.maintenanceRequired &&
        state_.maintenanceDrive)
      report_.Report(use.maintenanceLine, Msg::kEditionMaintenanceRequired, {Q(FolderOf(use.program))});
  }
}

void LauncherListChecker::CheckInitLine(int line, std::wstring_view raw, std::wstring_view trimmed) {
  const std::size_t eq = trimmed.find(L'=');
  const std::wstring key = std::wstring(trimmed.substr(0, eq)) + L"=";
  const std::wstring_view value = trimmed.substr(eq + 1);
  if (!IsInitKey(key)) {
    CheckOtherKey(line, trimmed, true);
    return;
  }
  if (!initRead_) {
    // The start-up stops at the first command-section header: a later [INIT] is never read.
    report_.Report(line, Msg::kInitNotRead, {Q(key)});
    return;
  }
  const std::wstring upper = text::UpperAscii(key);
  if (upper == L"START=" || upper == L"MENTE=" || upper == L"DEL=") {
    // "N" switches nothing on, as intended; any other value that the launcher ignores is a slip.
    const bool explicitOff = upper != L"START=" && text::UpperAscii(value) == L"N";
    if (!InitLineTakesEffect(raw) && !explicitOff)
      report_.Report(line, Msg::kValueMatchesNothing,
                     {key, value, upper == L"START=" ? Arg(L"0, 1 or 2", L"0、1、2 のいずれか") : Arg(L"Y")});
    return;
  }
  if (!value.empty() && value[0] == L' ') report_.Report(line, Msg::kBlankAfterEquals, {key});
}

void LauncherListChecker::CheckEntry(int line, launchlist::Header section, std::wstring_view trimmed) {
  std::wstring value;
  if (!launchlist::EntryValue(trimmed, value)) {
    CheckOtherKey(line, trimmed, false);
    return;
  }
  if (launchlist::IsSetupEntry(value)) {
    CheckSetupEntry(line, section, value);
    return;
  }
  if (!value.empty() && value[0] == L' ') report_.Report(line, Msg::kExecBlankAfterEquals);
  // The program path as the launcher takes it: up to a blank or tab, or in double quotes.
  std::wstring_view program;
  std::wstring_view rest;
  if (!launchlist::SplitProgramEntry(value, program, rest)) {
    report_.Report(line, Msg::kUnclosedQuote);
    return;
  }
  CheckProgram(line, program, Msg::kMissingProgram);
  // The unattended install runs every entry of its flow and waits for each without a time limit.
  if (files_.enabled && FindOnMedium(files_.medium, L"deploy\\install.cmd"))
    report_.Report(line, Msg::kExecOnRolloutMedium, {Q(program)});
}

void LauncherListChecker::CheckSetupEntry(int line, launchlist::Header section, std::wstring_view value) {
  if (firstSetupEntry_ == 0) firstSetupEntry_ = line;
  const launchlist::SetupFields fields = launchlist::SplitSetupEntry(value);
  FolderUse& use = folders_[text::UpperAscii(launchlist::FolderPart(fields[0]))];
  if (use.program.empty()) use.program = fields[0];
  if (section == launchlist::Header::Command2) {
    if (use.maintenanceLine == 0) use.maintenanceLine = line;
    use.maintenanceRequired = use.maintenanceRequired || fields[3] == L"1";
  } else {
    if (use.newInstallLine == 0) use.newInstallLine = line;
    (section == launchlist::Header::Command1 ? use.command1 : use.command3) = true;
  }
  if (section == launchlist::Header::Command2 && state_.maintenanceDrive && (fields[1].empty() || fields[2].empty()))
    // Fields are filled in order: without field 2 or 3 there is no fourth, so the entry is skipped
    // (it would count as failed only with a fourth field "1").
    report_.Report(line, Msg::kSetupEntryFieldsSkipped);
  if (!CheckProgram(line, fields[0], Msg::kMissingSetupProgram)) {
    use.listFound = false;  // not on the medium: nothing of it is judged
    return;
  }
  if (!files_.enabled) return;
  // The setup engine stops at once without its setup list beside it.
  const std::wstring folderPart = launchlist::FolderPart(fields[0]);
  const auto folder = folderPart.empty() ? std::optional<std::filesystem::path>(files_.medium)
                                         : FindOnMedium(files_.medium, folderPart);
  if (!folder) {
    use.listFound = false;
    return;  // a missing folder is reported with the program
  }
  const auto list = FindOnMedium(*folder, L"Stagehand.lst");
  if (!list) {
    use.listFound = false;
    report_.Report(line, Msg::kMissingSetupList, {Q(fields[0])});
  } else if (setupLists_ != nullptr) {
    setupLists_->push_back(*list);
  }
}

void LauncherListChecker::CheckOtherKey(int line, std::wstring_view trimmed, bool inInit) {
  const std::size_t eq = trimmed.find(L'=');
  const std::wstring_view name = trimmed.substr(0, eq);
  const std::wstring key = std::wstring(name) + L"=";
  const std::wstring bare = text::Trim(name);
  if (bare != name && IsKnownKey(bare + L"=")) {
    report_.Report(line, Msg::kBlankBeforeEquals, {Q(trimmed), Q(bare + L"=")});
  } else if (IsKnownKey(key)) {
    report_.Report(line, inInit ? Msg::kExecKeyInInit : Msg::kInitKeyInCommandSection, {Q(key)});
  } else {
    report_.Report(line, inInit ? Msg::kUnknownInitKey : Msg::kUnknownCommandSectionKey, {Q(key)});
  }
}

// Programs of EXEC= lie relative to the medium root; one that does not is reported, and nothing
// outside the medium is looked at. False for such a program.
bool LauncherListChecker::CheckProgram(int line, std::wstring_view program, Msg missing) {
  switch (PlaceOnMedium(program, 0)) {
    case PathPlace::kAbsolute:
      report_.Report(line, Msg::kProgramNotRelative, {Q(program)});
      return false;
    case PathPlace::kClimbsOut:
      report_.Report(line, Msg::kProgramClimbsOut, {Q(program)});
      return false;
    case PathPlace::kInside:
      break;
  }
  if (!files_.enabled) return true;
  if (!files_.programFiles && IsProgramFile(program)) return true;
  if (!FindOnMedium(files_.medium, program)) report_.Report(line, missing, {Q(program)});
  return true;
}

}  // namespace

void CheckLauncherList(const ListFile& file, const FileOptions& files, Reporter& report,
                       std::vector<std::filesystem::path>* setupLists) {
  LauncherListChecker(file, files, report, setupLists).Run();
}

}  // namespace lstcheck
