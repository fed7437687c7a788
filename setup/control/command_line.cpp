#include "setup/control/command_line.h"

namespace cmdline {
namespace {

bool IsSeparator(wchar_t c) { return static_cast<unsigned>(c) <= 32; }

}  // namespace

std::vector<std::wstring> SplitCommandLine(std::wstring_view line) {
  std::vector<std::wstring> args;
  std::size_t i = 0;
  const std::size_t n = line.size();
  for (;;) {
    // Separators, and empty quote pairs where an argument would begin: a launcher list without a
    // log path passes "" as an argument, and that must not count as one.
    for (;;) {
      while (i < n && IsSeparator(line[i])) ++i;
      if (i + 1 < n && line[i] == L'"' && line[i + 1] == L'"') {
        i += 2;
        continue;
      }
      break;
    }
    if (i >= n) break;
    std::wstring arg;
    while (i < n && !IsSeparator(line[i])) {
      if (line[i] == L'"') {
        ++i;
        while (i < n && line[i] != L'"') arg.push_back(line[i++]);
        if (i < n) ++i;  // the closing quote
      } else {
        arg.push_back(line[i++]);
      }
    }
    args.push_back(std::move(arg));
  }
  return args;
}

std::vector<std::wstring> ProgramArguments(std::wstring_view commandLine) {
  std::vector<std::wstring> args = SplitCommandLine(commandLine);
  if (!args.empty()) args.erase(args.begin());
  return args;
}

}  // namespace cmdline
