#include "setup/commands/interpreter.h"

#include <windows.h>

#include <optional>
#include <string_view>

#include "common/profile.h"
#include "common/scrambler.h"
#include "common/text.h"
#include "setup/commands/file_ops.h"
#include "setup/commands/macros.h"
#include "setup/commands/program_hold.h"
#include "setup/commands/shortcuts.h"

namespace commands {
namespace {

constexpr wchar_t kCaption[] = L"Stagehand";

struct Entry {
  std::wstring arguments;
  bool macroForm;
};

// Text before the first "," and after it; nullopt without a ",".
std::optional<std::pair<std::wstring, std::wstring>> SplitAtComma(const std::wstring& s) {
  const std::size_t comma = s.find(L',');
  if (comma == std::wstring::npos) return std::nullopt;
  return std::make_pair(s.substr(0, comma), s.substr(comma + 1));
}

// Up to and including the last "\" or ":"; the rest is the file-name part.
std::size_t NameStart(const std::wstring& path) {
  const std::size_t cut = path.find_last_of(L"\\:");
  return cut == std::wstring::npos ? 0 : cut + 1;
}

// The key of a path in the record of copies: the full path as the system resolves it, upper case.
std::wstring CopyKey(const std::wstring& path) {
  const DWORD need = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (need == 0) return {};
  std::wstring full(need, L'\0');
  const DWORD n = GetFullPathNameW(path.c_str(), need, full.data(), nullptr);
  if (n == 0 || n >= need) return {};
  full.resize(n);
  return text::UpperAscii(full);
}

// Records a copy made (or forgets the file when its bytes are no longer the source's).
void NoteCopy(CommandContext& c, const std::wstring& destination, const std::wstring* source) {
  const std::wstring key = CopyKey(destination);
  if (key.empty()) return;
  if (source) c.copies[key] = *source;
  else c.copies.erase(key);
}

std::wstring InInstall(const CommandContext& c, const Entry& e) {
  return e.macroForm ? e.arguments : c.folders.install + e.arguments;
}

bool Copy(const Entry& e, CommandContext& c) {
  std::wstring source, destination;
  if (e.macroForm) {
    if (auto parts = SplitAtComma(e.arguments)) std::tie(source, destination) = *parts;
  } else {
    const std::wstring name = e.arguments.substr(NameStart(e.arguments));
    source = c.folders.source + name;
    destination = c.folders.install + name;
  }
  NoteCopy(c, destination, nullptr);
  if (!fileops::CopyOneFile(source, destination, false, c.ui, c.pendingMessage)) return false;
  NoteCopy(c, destination, &source);
  return true;
}

bool CopyA(const Entry& e, CommandContext& c) {
  std::wstring source, destination;
  if (auto parts = SplitAtComma(e.arguments)) std::tie(source, destination) = *parts;
  if (!e.macroForm) {
    source = c.folders.source + source;
    destination = c.folders.install + destination;
  }
  NoteCopy(c, destination, nullptr);
  return fileops::CopyOneFile(source, destination, true, c.ui, c.pendingMessage);
}

bool Pause(const Entry& e, CommandContext& c) {
  return c.ui.Message(e.arguments, kCaption, MB_OKCANCEL | MB_ICONWARNING) != IDCANCEL;
}

bool Exec(const Entry& e, CommandContext& c) {
  const std::wstring commandLine = InInstall(c, e);
  const std::wstring folder = commandLine.substr(0, NameStart(commandLine));
  // The started program inherits the folder. A folder that cannot be made current (missing, or a
  // backslash in the arguments) fails the command instead of running it elsewhere.
  if (!folder.empty() && !SetCurrentDirectoryW(folder.c_str())) {
    c.pendingMessage = L"ホルダ" + folder + L"に移動できません。";
    return false;
  }
  // A program given by its full path may lie in a folder that users can write to: it is started
  // only as the file this run copied there (or one no standard user owns), held until it ends.
  const std::wstring program = programhold::ProgramOf(commandLine);
  if (program.empty()) return fileops::RunAndWait(commandLine, c.ui, c.pendingMessage);
  const auto copied = c.copies.find(CopyKey(program));
  return programhold::RunHeld(commandLine, program, copied == c.copies.end() ? std::wstring() : copied->second, c.ui,
                              c.pendingMessage);
}

bool Delete(const Entry& e, CommandContext& c) {
  NoteCopy(c, InInstall(c, e), nullptr);
  return fileops::DeleteOneFile(InInstall(c, e), c.ui);
}

// A full path (no trailing separator) that names a drive or share root: "C:", "\\server",
// "\\server\share", and their "\\?\" and "\\.\" forms, volumes included.
bool IsRoot(std::wstring_view full) {
  bool unc = false;
  if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) {
    full.remove_prefix(4);
    if (!text::StartsWithNoCase(full, L"UNC\\")) return full.find_first_of(L"\\/") == std::wstring_view::npos;
    full.remove_prefix(4);
    unc = true;
  } else if (full.starts_with(L"\\\\")) {
    full.remove_prefix(2);
    unc = true;
  }
  if (!unc) return full.size() <= 2;
  const std::size_t server = full.find(L'\\');
  return server == std::wstring_view::npos || full.find(L'\\', server + 1) == std::wstring_view::npos;
}

// The system leaves "." and ".." of a "\\?\" path alone; such a path is not judged, only refused.
bool HasDotComponent(std::wstring_view path) {
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find_first_of(L"\\/", start);
    if (end == std::wstring_view::npos) end = path.size();
    const std::wstring_view part = path.substr(start, end - start);
    if (part == L"." || part == L"..") return true;
    start = end + 1;
  }
  return false;
}

// The folder that DelHolder deletes, as the system resolves the path written ("..", ".", a
// drive-relative "C:." and trailing separators included); empty when that is a drive or share
// root, or cannot be told, so no spelling of a root turns the tree deletion onto a whole drive.
std::wstring FolderToDelete(const std::wstring& written) {
  if (written.empty()) return {};
  const DWORD need = GetFullPathNameW(written.c_str(), 0, nullptr, nullptr);
  if (need == 0) return {};
  std::wstring full(need, L'\0');
  const DWORD n = GetFullPathNameW(written.c_str(), need, full.data(), nullptr);
  if (n == 0 || n >= need) return {};
  full.resize(n);
  if ((full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) && HasDotComponent(std::wstring_view(full).substr(4)))
    return {};
  while (!full.empty() && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
  return IsRoot(full) ? std::wstring() : full;
}

bool DelHolder(const Entry& e, CommandContext& c) {
  const std::wstring written = InInstall(c, e);
  const std::wstring folder = FolderToDelete(written);
  if (!folder.empty() && fileops::RemoveFolderTree(folder, c.ui)) return true;
  c.pendingMessage = written + L" ホルダの削除に失敗しました。";
  return false;
}

bool Ini(const Entry& e, CommandContext& c) {
  const auto first = SplitAtComma(e.arguments);
  if (!first) return true;
  const auto second = SplitAtComma(first->second);
  if (!second) return true;
  return profile::WriteProfileText(c.folders.settingsFile, L"Button" + first->first, second->first,
                                   scrambler::EncodeValue(second->second));
}

bool DelIni(const Entry& e, CommandContext& c) {
  const auto parts = SplitAtComma(e.arguments);
  if (!parts) return true;
  const std::wstring section = L"Button" + parts->first;
  const std::wstring& key = parts->second;
  const std::wstring names = profile::ReadProfileText(c.folders.settingsFile, section, std::nullopt);
  for (std::size_t start = 0; start < names.size();) {
    std::size_t end = names.find(L'\0', start);
    if (end == std::wstring::npos) end = names.size();
    const std::wstring name = names.substr(start, end - start);
    start = end + 1;
    if (text::CompareOrdinal(name, key) > 0) continue;
    if (!profile::WriteProfileText(c.folders.settingsFile, section, name, std::nullopt)) return false;
  }
  return true;
}

bool Vmnu(const Entry& e, CommandContext& c) {
  const auto parts = SplitAtComma(e.arguments);
  if (!parts) return true;
  NoteCopy(c, parts->second, nullptr);
  if (!fileops::CopyOneFile(parts->first, parts->second, false, c.ui, c.pendingMessage)) return false;
  NoteCopy(c, parts->second, &parts->first);
  shortcuts::CreateMenuShortcuts(parts->second, c.menuIconFlag, c.ui.OwnerWindow());
  return true;
}

// The commands by upper-case name. A new command is one row here and one line in interpreter.h.
struct CommandRow {
  std::wstring_view name;
  bool (*run)(const Entry&, CommandContext&);
};
constexpr CommandRow kCommands[] = {
    {L"COPY", Copy},           {L"COPYA", CopyA}, {L"PAUSE", Pause}, {L"EXEC", Exec}, {L"DELETE", Delete},
    {L"DELHOLDER", DelHolder}, {L"INI", Ini},     {L"DELINI", DelIni}, {L"VMNU", Vmnu},
};

const CommandRow* FindCommand(std::wstring_view name) {
  const std::wstring upper = text::UpperAscii(name);
  for (const CommandRow& row : kCommands)
    if (row.name == upper) return &row;
  return nullptr;
}

}  // namespace

bool RunCommands(CommandContext& context) {
  for (const std::wstring& written : context.entries) {
    const std::size_t eq = written.find(L'=');
    if (eq == std::wstring::npos) continue;
    const bool macroForm = written.find(L'$') != std::wstring::npos;
    const std::wstring line = macroForm ? ExpandCommandMacros(written, context.macros) : written;
    if (!installlog::InstallLog(context.log, installlog::kLogWrite, line, context.folders.install,
                                context.pendingMessage))
      return false;
    // Split where the entry as written has its "="; a "$" before it (never in a command name) may
    // have made the expanded entry shorter.
    const std::size_t split = std::min(eq, line.size());
    const CommandRow* row = FindCommand(std::wstring_view(line).substr(0, split));
    if (row != nullptr) {
      const Entry entry{split < line.size() ? line.substr(split + 1) : std::wstring(), macroForm};
      if (!row->run(entry, context)) return false;
    }
    context.ui.HideStatus();
  }
  return true;
}

}  // namespace commands
