#include "tools/lstcheck/lstcheck.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>

#include "common/list_reader.h"
#include "common/text.h"
#include "tools/lstcheck/encoding.h"
#include "tools/lstcheck/list_lines.h"
#include "tools/lstcheck/medium_files.h"

namespace lstcheck {
namespace {

using ArgString = std::filesystem::path::string_type;

bool IsFlag(const ArgString& arg, std::string_view flag) {
  return arg.size() == flag.size() && std::equal(arg.begin(), arg.end(), flag.begin());
}

std::wstring FileNameOf(const std::filesystem::path& path) {
  const std::string utf8 = PathForMessage(path.filename());
  return std::wstring(utf8.begin(), utf8.end());  // only compared with ASCII names
}

}  // namespace

ListKind KindOfName(const std::filesystem::path& path) {
  const std::wstring name = text::UpperAscii(FileNameOf(path));
  if (name == L"STAGEHAND.LST") return ListKind::kSetupList;
  if (name == L"DOORMAN.LST") return ListKind::kLauncherList;
  return ListKind::kUnknown;
}

void CheckListFile(const std::filesystem::path& path, ListKind kind, const FileOptions& files, Findings& out,
                   std::vector<std::filesystem::path>* setupLists) {
  Reporter report(PathForMessage(path), out);
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    report.Report(0, Msg::kUnreadable);
    return;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const ListFile file = SplitListFile(bytes);
  const std::size_t first = out.size();
  if (file.overlongLine != 0) {
    report.Report(file.overlongLine, Msg::kLineTooLong, {std::to_wstring(listfile::kMaxLineBytes)});
  }
  for (const ListLine& l : file.lines) {
    if (l.cutAtNul) report.Report(l.number, Msg::kNulInLine);
  }
  if (file.textAfterEofMark != 0) report.Report(file.textAfterEofMark, Msg::kTextAfterEof);
  if (kind == ListKind::kSetupList) {
    CheckSetupList(file, path.parent_path(), files, report);
  } else {
    CheckLauncherList(file, files, report, setupLists);
  }
  if (file.byteOrderMark) {
    // The mark explains whatever else is found on the first line; one finding says it.
    const auto firstLine = [](const Finding& f) { return f.line == 1; };
    out.erase(std::remove_if(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(), firstLine), out.end());
    report.Report(1, Msg::kByteOrderMark);
  }
}

void CheckMedium(const FileOptions& files, Findings& out) {
  const auto launcherList = FindOnMedium(files.medium, L"Doorman.lst");
  if (!launcherList) {
    Reporter(PathForMessage(files.medium), out).Report(0, Msg::kNoLauncherList);
    return;
  }
  std::vector<std::filesystem::path> setupLists;
  CheckListFile(*launcherList, ListKind::kLauncherList, files, out, &setupLists);
  // Both editions and the maintenance install may name the same setup folder: check each once.
  std::set<std::filesystem::path> seen;
  for (const std::filesystem::path& list : setupLists) {
    if (seen.insert(list.lexically_normal()).second) CheckListFile(list, ListKind::kSetupList, files, out, nullptr);
  }
}

int RunCommandLine(const std::vector<ArgString>& args, std::string& out, std::string& err) {
  if (args.size() == 2 && IsFlag(args[0], "--write-manifest")) return WriteManifest(args[1], out, err);
  ListKind forced = ListKind::kUnknown;
  FileOptions files;
  bool json = false;
  bool help = false;
  bool wrongUse = false;
  std::optional<Lang> lang;
  std::vector<std::filesystem::path> lists;
  // The whole line is read before a usage error is told, so that it is told in the language asked for.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const ArgString& a = args[i];
    if (IsFlag(a, "--stagehand")) {
      forced = ListKind::kSetupList;
    } else if (IsFlag(a, "--doorman")) {
      forced = ListKind::kLauncherList;
    } else if (IsFlag(a, "--json")) {
      json = true;
    } else if (IsFlag(a, "--no-program-files")) {
      files.programFiles = false;
    } else if (IsFlag(a, "--medium") && i + 1 < args.size()) {
      files.enabled = true;
      files.medium = args[++i];
    } else if (IsFlag(a, "--lang") && i + 1 < args.size() && (IsFlag(args[i + 1], "ja") || IsFlag(args[i + 1], "en"))) {
      lang = IsFlag(args[++i], "ja") ? Lang::kJa : Lang::kEn;
    } else if (IsFlag(a, "--help") || IsFlag(a, "-h")) {
      help = true;
    } else if (!a.empty() && a[0] == '-') {
      wrongUse = true;
    } else {
      lists.emplace_back(a);
    }
  }
  const Lang language = lang ? *lang : SystemLanguage();
  if (wrongUse || (!help && lists.empty() && !files.enabled)) {
    err += UsageText(language);
    return 3;
  }
  if (help) {
    out += UsageText(language);
    return 0;
  }

  Findings findings;
  if (lists.empty()) CheckMedium(files, findings);
  for (const std::filesystem::path& list : lists) {
    const ListKind kind = forced != ListKind::kUnknown ? forced : KindOfName(list);
    if (kind == ListKind::kUnknown) {
      err += UnknownListKindText(PathForMessage(list), language);
      return 3;
    }
    CheckListFile(list, kind, files, findings, nullptr);
  }
  for (const Finding& f : findings) out += (json ? FormatJson(f) : FormatText(f, language)) + "\n";
  return ExitCodeOf(findings);
}

}  // namespace lstcheck
