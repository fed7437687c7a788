#include "tools/lstcheck/lstcheck.h"

#include <algorithm>
#include <fstream>
#include <iterator>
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

constexpr char kUsage[] =
    "usage: lstcheck [--stagehand | --doorman] [--medium DIR] [--no-program-files] [--json] [LIST...]\n"
    "  LIST is a Stagehand.lst or Doorman.lst (recognised by name, or by --stagehand / --doorman).\n"
    "  --medium DIR  the install medium: look for the files the lists name; without LIST, check\n"
    "                DIR's Doorman.lst and the Stagehand.lst beside each setup program it names.\n"
    "  --no-program-files  do not look for .EXE and .DLL files (placed by the build).\n"
    "  --json        one JSON object per finding and line.\n"
    "Exit code: 0 no findings, 1 warnings only, 2 errors, 3 usage error.\n";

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
    report.Error(0, "unreadable", L"the list cannot be opened");
    return;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const ListFile file = SplitListFile(bytes);
  const std::size_t first = out.size();
  if (file.overlongLine != 0) {
    report.Error(file.overlongLine, "line-too-long",
                 L"a line longer than " + std::to_wstring(listfile::kMaxLineBytes) +
                     L" bytes: the program refuses the whole list (入力値が無効です。); lines after it are not checked");
  }
  for (const ListLine& l : file.lines) {
    if (l.cutAtNul)
      report.Error(l.number, "nul-in-line", L"a NUL byte inside the line: the program reads the line only up to it");
  }
  if (file.textAfterEofMark != 0)
    report.Warning(file.textAfterEofMark, "text-after-eof", L"a Ctrl+Z byte ends the file here: the text behind it is never read");
  if (kind == ListKind::kSetupList) {
    CheckSetupList(file, path.parent_path(), files, report);
  } else {
    CheckLauncherList(file, files, report, setupLists);
  }
  if (file.byteOrderMark) {
    // The mark explains whatever else is found on the first line; one finding says it.
    const auto firstLine = [](const Finding& f) { return f.line == 1; };
    out.erase(std::remove_if(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(), firstLine), out.end());
    report.Error(1, "byte-order-mark", L"the file begins with a byte-order mark, which the programs read as text of the first line");
  }
}

void CheckMedium(const FileOptions& files, Findings& out) {
  const auto launcherList = FindOnMedium(files.medium, L"Doorman.lst");
  if (!launcherList) {
    Reporter(PathForMessage(files.medium), out).Error(0, "missing-file", L"no Doorman.lst in the medium folder");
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
  ListKind forced = ListKind::kUnknown;
  FileOptions files;
  bool json = false;
  std::vector<std::filesystem::path> lists;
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
    } else if (IsFlag(a, "--help") || IsFlag(a, "-h")) {
      out += kUsage;
      return 0;
    } else if (!a.empty() && a[0] == '-') {
      err += kUsage;
      return 3;
    } else {
      lists.emplace_back(a);
    }
  }
  if (lists.empty() && !files.enabled) {
    err += kUsage;
    return 3;
  }

  Findings findings;
  if (lists.empty()) CheckMedium(files, findings);
  for (const std::filesystem::path& list : lists) {
    const ListKind kind = forced != ListKind::kUnknown ? forced : KindOfName(list);
    if (kind == ListKind::kUnknown) {
      err += "lstcheck: " + PathForMessage(list) + ": not named Stagehand.lst or Doorman.lst; give --stagehand or --doorman\n";
      return 3;
    }
    CheckListFile(list, kind, files, findings, nullptr);
  }
  for (const Finding& f : findings) out += (json ? FormatJson(f) : FormatText(f)) + "\n";
  return ExitCodeOf(findings);
}

}  // namespace lstcheck
