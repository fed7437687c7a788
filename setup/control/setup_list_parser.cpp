#include "setup/control/setup_list_parser.h"

#include <string>

#include "common/text.h"

namespace setuplist {
namespace {

// The value of line when it begins with key (key name and "=", letters a to z in any case), else
// nothing. Blanks around "=" are not allowed, so "VER = 5" is no VER= entry.
bool MatchKey(std::wstring_view line, std::wstring_view key, std::wstring_view* value) {
  if (!text::StartsWithNoCase(line, key)) return false;
  *value = line.substr(key.size());
  return true;
}

bool FirstIsYes(std::wstring_view v) { return !v.empty() && (v[0] == L'Y' || v[0] == L'y'); }
bool FirstIsNo(std::wstring_view v) { return !v.empty() && (v[0] == L'N' || v[0] == L'n'); }

// List keys beyond their capacity are dropped without a message; for BACKUP= this means the
// first 30 entries are kept and a 31st and later are ignored.
void AddBounded(std::vector<std::wstring>& list, std::size_t capacity, std::wstring_view value) {
  if (list.size() < capacity) list.emplace_back(value);
}

}  // namespace

SetupListParser::SetupListParser(setup::SetupList& list) : list_(list) {
  list_.commands.clear();
  list_.backups.clear();
  list_.projectCopies.clear();
  list_.shortcutRemovals.clear();
  list_.backupName.clear();
  list_.backupPath.clear();
  list_.ver.clear();
  list_.pyxeSection = false;
}

void SetupListParser::ParseLine(std::wstring_view rawLine) {
  const std::wstring trimmed = text::Trim(rawLine);
  const std::wstring_view line(trimmed);
  if (line.empty() || line[0] == L';') return;
  if (TakeHeader(line)) return;
  if (line.find(L'=') == std::wstring_view::npos) return;
  switch (section_) {
    case Section::kSetup: TakeSetupEntry(line); break;
    case Section::kCommands: TakeCommand(line); break;
    case Section::kPyxe: TakePyxeEntry(line); break;
    case Section::kNone: break;
  }
}

// Headers are known by their first characters, so "[SETUP] remark" still opens [SETUP]. Other
// bracketed lines ("[MEXPATH]" inside [PYXE]) are no headers and leave the section as it is.
bool SetupListParser::TakeHeader(std::wstring_view line) {
  if (text::StartsWithNoCase(line, L"[SETUP]")) {
    section_ = Section::kSetup;
  } else if (text::StartsWithNoCase(line, L"[COMMANDS]")) {
    section_ = Section::kCommands;
  } else if (text::StartsWithNoCase(line, L"[PYXE]")) {
    section_ = Section::kPyxe;
    list_.pyxeSection = true;
  } else {
    return false;
  }
  return true;
}

void SetupListParser::TakeSetupEntry(std::wstring_view line) {
  std::wstring_view v;
  if (MatchKey(line, L"LASTVER=", &v)) {
    list_.lastVer = v;
  } else if (MatchKey(line, L"VER=", &v)) {
    list_.ver = v;
  } else if (MatchKey(line, L"VERSEC=", &v)) {
    list_.verSec = v;
  } else if (MatchKey(line, L"TITLE=", &v)) {
    list_.title = v;
  } else if (MatchKey(line, L"MESS=", &v)) {
    list_.notes.append(v);
    list_.notes.append(L"\r\n");
  } else if (MatchKey(line, L"DRIVE=", &v)) {
    list_.drive = v;
  } else if (MatchKey(line, L"HOLDER=", &v)) {
    list_.holder = v;
  } else if (MatchKey(line, L"BACKUPNAME=", &v)) {
    list_.backupName = v;
  } else if (MatchKey(line, L"BACKUPPATH=", &v)) {
    list_.backupPath = v;
  } else if (MatchKey(line, L"BACKUP=", &v)) {
    AddBounded(list_.backups, setup::SetupList::kMaxBackups, v);
  } else if (MatchKey(line, L"VMNUICON=", &v)) {
    if (FirstIsNo(v)) list_.menuIconFlag = false;
  } else if (MatchKey(line, L"SERVER=", &v)) {
    if (FirstIsYes(v)) list_.serverFlag = true;
  } else if (MatchKey(line, L"CLIENT=", &v)) {
    if (FirstIsYes(v)) list_.clientFlag = true;
  }
}

void SetupListParser::TakePyxeEntry(std::wstring_view line) {
  std::wstring_view v;
  if (MatchKey(line, L"RUNTIME=", &v)) {
    if (FirstIsYes(v)) list_.runtimeFlag = true;
  } else if (MatchKey(line, L"EXECPYXE=", &v)) {
    list_.execPyxe = v;
  } else if (MatchKey(line, L"PRJCPY=", &v)) {
    AddBounded(list_.projectCopies, setup::SetupList::kMaxProjectCopies, v);
  } else if (MatchKey(line, L"DELSHORTCUT=", &v)) {
    AddBounded(list_.shortcutRemovals, setup::SetupList::kMaxShortcutRemovals, v);
  }
}

void SetupListParser::TakeCommand(std::wstring_view line) {
  AddBounded(list_.commands, setup::SetupList::kMaxCommands, line);
}

}  // namespace setuplist
