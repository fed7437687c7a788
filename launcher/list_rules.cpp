#include "launcher/list_rules.h"

#include "common/text.h"

namespace launchlist {
namespace {

constexpr std::wstring_view kSetupProgram = L"STAGEHAND.EXE";

bool IsCommentOrEmpty(std::wstring_view line) { return line.empty() || line.front() == L';'; }

}  // namespace

Header HeaderOf(std::wstring_view trimmedLine) {
  if (text::StartsWithNoCase(trimmedLine, L"[INIT]")) return Header::Init;
  if (text::StartsWithNoCase(trimmedLine, L"[COMMAND1]")) return Header::Command1;
  if (text::StartsWithNoCase(trimmedLine, L"[COMMAND2]")) return Header::Command2;
  if (text::StartsWithNoCase(trimmedLine, L"[COMMAND3]")) return Header::Command3;
  return Header::None;
}

bool InitReader::Feed(std::wstring_view rawLine) {
  const std::wstring line = text::Trim(rawLine);
  if (IsCommentOrEmpty(line)) return true;
  switch (HeaderOf(line)) {
    case Header::Init:
      inInit_ = true;
      return true;
    case Header::Command1:
    case Header::Command2:
    case Header::Command3:
      return false;
    case Header::None:
      break;
  }
  if (inInit_ && line.find(L'=') != std::wstring::npos) ApplyKey(line);
  return true;
}

// Keys are matched with their "=" sign, so a blank before the sign makes the line no key line.
// Values are taken verbatim; the flag and mode values are compared after upper-casing a to z.
void InitReader::ApplyKey(std::wstring_view line) {
  auto valueOf = [line](std::wstring_view key, std::wstring_view& value) {
    if (!text::StartsWithNoCase(line, key)) return false;
    value = line.substr(key.size());
    return true;
  };
  std::wstring_view value;
  if (valueOf(L"TITLE=", value)) {
    texts_.hasTitle = true;
    texts_.title = std::wstring(value);
  } else if (valueOf(L"MESS=", value)) {
    texts_.messages.emplace_back(value);
  } else if (valueOf(L"START=", value)) {
    const std::wstring mode = text::UpperAscii(value);
    if (mode == L"0") state_.startMode = 0;
    if (mode == L"1") state_.startMode = 1;
    if (mode == L"2") state_.startMode = 2;
  } else if (valueOf(L"MENTE=", value)) {
    if (text::UpperAscii(value) == L"Y") state_.maintenanceDrive = true;
  } else if (valueOf(L"LOG=", value)) {
    state_.resultFilePath = state_.tempFolder + std::wstring(value);
  } else if (valueOf(L"PG=", value)) {
    state_.guardedPrograms.emplace_back(value);
  } else if (valueOf(L"DEL=", value)) {
    if (text::UpperAscii(value) == L"Y") state_.removeInstaller = true;
  }
}

bool SectionRuns(Header header, FlowVariant variant, bool prefectural) {
  switch (header) {
    case Header::Command1:
      return variant == FlowVariant::NewInstall;
    case Header::Command2:
      return variant == FlowVariant::Maintenance;
    case Header::Command3:
      return variant == FlowVariant::NewInstall && prefectural;
    default:
      return false;
  }
}

bool EntryValue(std::wstring_view trimmedLine, std::wstring& value) {
  if (IsCommentOrEmpty(trimmedLine) || trimmedLine.find(L'=') == std::wstring_view::npos) return false;
  constexpr std::wstring_view kExec = L"EXEC=";
  if (!text::StartsWithNoCase(trimmedLine, kExec)) return false;
  value = std::wstring(trimmedLine.substr(kExec.size()));
  return true;
}

bool IsSetupEntry(std::wstring_view value) {
  return text::UpperAscii(value).find(kSetupProgram) != std::wstring::npos;
}

SetupFields SplitSetupEntry(std::wstring_view value) {
  SetupFields fields;
  std::size_t index = 0;
  bool afterNonBlank = false;
  for (wchar_t c : value) {
    if (c == L' ') {
      if (afterNonBlank && index < fields.size() - 1) ++index;
      afterNonBlank = false;
    } else {
      fields[index] += c;
      afterNonBlank = true;
    }
  }
  return fields;
}

std::wstring MediumDrive(std::wstring_view startFolder) {
  if (startFolder.size() >= 2 && startFolder[1] == L':') return std::wstring(startFolder.substr(0, 2));
  if (startFolder.size() >= 2 && startFolder[0] == L'\\' && startFolder[1] == L'\\') {
    // "\\server\share": up to the backslash after the share name.
    const std::size_t server = startFolder.find(L'\\', 2);
    if (server == std::wstring_view::npos) return std::wstring(startFolder);
    const std::size_t share = startFolder.find(L'\\', server + 1);
    return std::wstring(startFolder.substr(0, share));
  }
  return {};
}

std::wstring MediumFolder(std::wstring_view startFolder) {
  if (!startFolder.empty() && startFolder.back() == L'\\') startFolder.remove_suffix(1);
  return std::wstring(startFolder);
}

std::wstring FolderPart(std::wstring_view path) {
  const std::size_t last = path.find_last_of(L"\\:");
  if (last == std::wstring_view::npos) return {};
  return std::wstring(path.substr(0, last + 1));
}

std::wstring QuotedIfBlank(std::wstring_view path) {
  if (path.find_first_of(L" \t") == std::wstring_view::npos) return std::wstring(path);
  std::wstring quoted = L"\"";
  quoted += path;
  quoted += L'"';
  return quoted;
}

std::wstring SetupCommandLine(std::wstring_view mediumDrive, std::wstring_view program,
                              std::wstring_view driveArgument, std::wstring_view resultFile, int step) {
  std::wstring path(mediumDrive);
  path += L'\\';
  path += program;
  std::wstring line = QuotedIfBlank(path);
  line += L' ';
  line += driveArgument;
  line += L" \"";
  line += resultFile;
  line += L"\" ";
  line += std::to_wstring(step);
  return line;
}

bool SplitProgramEntry(std::wstring_view value, std::wstring_view& program, std::wstring_view& rest) {
  program = value;
  rest = {};
  if (!value.empty() && value.front() == L'"') {
    const std::size_t close = value.find(L'"', 1);
    if (close == std::wstring_view::npos) return false;
    program = value.substr(1, close - 1);
    rest = value.substr(close + 1);
  } else if (const std::size_t blank = value.find_first_of(L" \t"); blank != std::wstring_view::npos) {
    program = value.substr(0, blank);
    rest = value.substr(blank);
  }
  return true;
}

std::wstring ProgramCommandLine(std::wstring_view mediumDrive, std::wstring_view value) {
  std::wstring_view program;
  std::wstring_view rest;
  // Without its closing quote the value is passed on as written.
  if (!SplitProgramEntry(value, program, rest)) return std::wstring(mediumDrive) + L"\\" + std::wstring(value);
  std::wstring path(mediumDrive);
  path += L'\\';
  path += program;
  return QuotedIfBlank(path) + std::wstring(rest);
}

std::wstring RemoverCommandLine(std::wstring_view startFolder) {
  const std::wstring folder(startFolder);
  return QuotedIfBlank(folder + L"SWEEPER2.EXE") + L" " + QuotedIfBlank(folder + L"*.*") + L" n";
}

std::wstring DriveFromDecoded(std::wstring_view decoded) {
  if (text::StartsWithNoCase(decoded, L"/P:")) decoded.remove_prefix(3);
  std::wstring drive(decoded.substr(0, 2));
  drive += L'\\';
  return drive;
}

bool IsFailureCode(std::wstring_view code) { return text::CompareOrdinal(text::Trim(code), L"10") >= 0; }

bool StepFailed(std::wstring_view code, bool engineRan) {
  if (text::Trim(code).empty()) return engineRan;
  return IsFailureCode(code);
}

}  // namespace launchlist
