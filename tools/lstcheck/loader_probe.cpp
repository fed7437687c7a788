#include "tools/lstcheck/loader_probe.h"

#include <utility>

#include "launcher/list_rules.h"

namespace lstcheck {
namespace {

// Values that make every known key take effect: flags need "Y" or "N" (VMNUICON= is cleared by
// "N"), START= needs a digit, the rest take any text.
constexpr std::wstring_view kProbeValues[] = {L"Y", L"N", L"1", L"lstcheck-probe"};

std::wstring_view HeaderLine(SetupSection section) {
  switch (section) {
    case SetupSection::kSetup: return L"[SETUP]";
    case SetupSection::kCommands: return L"[COMMANDS]";
    case SetupSection::kPyxe: return L"[PYXE]";
    case SetupSection::kNone: break;
  }
  return {};
}

// Launcher state with values no [INIT] key sets, so that every key's effect shows.
struct InitProbe {
  launcher::LauncherState state;
  launcher::InitTexts texts;
  InitProbe() { state.startMode = -7; }
  bool operator==(const InitProbe& o) const {
    return state.startMode == o.state.startMode && state.maintenanceDrive == o.state.maintenanceDrive &&
           state.removeInstaller == o.state.removeInstaller && state.resultFilePath == o.state.resultFilePath &&
           state.guardedPrograms == o.state.guardedPrograms && texts.hasTitle == o.texts.hasTitle &&
           texts.title == o.texts.title && texts.messages == o.texts.messages;
  }
};

}  // namespace

bool SameSetupList(const setup::SetupList& a, const setup::SetupList& b) {
  return a.lastVer == b.lastVer && a.ver == b.ver && a.verSec == b.verSec && a.title == b.title &&
         a.notes == b.notes && a.drive == b.drive && a.holder == b.holder && a.backupName == b.backupName &&
         a.backupPath == b.backupPath && a.execPyxe == b.execPyxe && a.serverFlag == b.serverFlag &&
         a.clientFlag == b.clientFlag && a.menuIconFlag == b.menuIconFlag && a.runtimeFlag == b.runtimeFlag &&
         a.pyxeSection == b.pyxeSection && a.commands == b.commands && a.backups == b.backups &&
         a.projectCopies == b.projectCopies && a.shortcutRemovals == b.shortcutRemovals;
}

// The loader keeps its section to itself; a probe line shows it. The list is swapped out so the
// probes see empty lists (a full command table still takes the probe) and nothing stays behind.
SetupSection CurrentSection(setuplist::SetupListParser& parser, setup::SetupList& list) {
  setup::SetupList kept = std::move(list);
  SetupSection section = SetupSection::kNone;
  list = setup::SetupList{};
  parser.ParseLine(L"VER=lstcheck-probe");
  if (list.ver == L"lstcheck-probe") {
    section = SetupSection::kSetup;
  } else {
    list = setup::SetupList{};
    parser.ParseLine(L"EXECPYXE=lstcheck-probe");
    if (list.execPyxe == L"lstcheck-probe") {
      section = SetupSection::kPyxe;
    } else {
      list = setup::SetupList{};
      parser.ParseLine(L"lstcheck-probe=1");
      if (!list.commands.empty()) section = SetupSection::kCommands;
    }
  }
  list = std::move(kept);
  return section;
}

SetupSection SetupHeaderOf(std::wstring_view line) {
  setup::SetupList list;
  setuplist::SetupListParser parser(list);
  parser.ParseLine(line);
  return CurrentSection(parser, list);
}

bool SetupLineTakesEffect(SetupSection section, std::wstring_view line) {
  setup::SetupList list;
  setuplist::SetupListParser parser(list);
  parser.ParseLine(HeaderLine(section));
  const setup::SetupList before = list;
  parser.ParseLine(line);
  return !SameSetupList(before, list);
}

bool IsSetupKey(SetupSection section, std::wstring_view key) {
  if (section != SetupSection::kSetup && section != SetupSection::kPyxe) return false;
  for (std::wstring_view value : kProbeValues)
    if (SetupLineTakesEffect(section, std::wstring(key) + std::wstring(value))) return true;
  return false;
}

bool InitLineTakesEffect(std::wstring_view line) {
  InitProbe probe;
  launchlist::InitReader reader(probe.state, probe.texts);
  reader.Feed(L"[INIT]");
  const InitProbe before = probe;
  reader.Feed(line);
  return !(before == probe);
}

bool IsInitKey(std::wstring_view key) {
  for (std::wstring_view value : kProbeValues)
    if (InitLineTakesEffect(std::wstring(key) + std::wstring(value))) return true;
  return false;
}

std::wstring_view SectionName(SetupSection section) {
  switch (section) {
    case SetupSection::kSetup: return L"[SETUP]";
    case SetupSection::kCommands: return L"[COMMANDS]";
    case SetupSection::kPyxe: return L"[PYXE]";
    case SetupSection::kNone: break;
  }
  return L"(no section)";
}

}  // namespace lstcheck
