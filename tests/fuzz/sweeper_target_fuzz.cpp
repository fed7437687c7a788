// The remover's argument "<folder>\<pattern>" as text. Input bytes below 0x80 are characters as
// they are; higher bytes pick from the characters that matter to paths. Rules checked:
// - the verdict agrees with a reference written part by part: no backslash or an empty pattern,
//   or ":", "/" or a double quote in the pattern, is a bad command line; a folder that is not a
//   drive or UNC path, or has a ".", ".." or empty part, a "/" or a double quote, is refused; all
//   else is accepted;
// - an accepted target's folder is absolute and ends with a backslash, the pattern has no folder
//   part, and folder + pattern gives back the argument;
// - an accepted argument, handed on in double quotes, splits back by the system's quoting rules
//   into exactly itself and the "n" after it.
#include <cstddef>
#include <cstdint>
#include <cwctype>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "tools/sweeper2/target_syntax.h"

namespace {

constexpr wchar_t kPathChars[] = {L'\\', L'.', L':', L'/', L'"', L' ', L'*', L'?', L'C', L'c',
                                  0xFF3C /* full-width backslash */, 0x00A5 /* yen */, 0x30C7, L'\0', L'\t', L'a'};

std::wstring Argument(const std::uint8_t* data, std::size_t size) {
  std::wstring out;
  for (std::size_t i = 0; i < size; ++i)
    out += data[i] < 0x80 ? static_cast<wchar_t>(data[i]) : kPathChars[data[i] % std::size(kPathChars)];
  return out;
}

std::vector<std::wstring_view> Parts(std::wstring_view path) {
  std::vector<std::wstring_view> parts;
  std::size_t begin = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == L'\\') {
      parts.push_back(path.substr(begin, i - begin));
      begin = i + 1;
    }
  }
  return parts;
}

int Reference(std::wstring_view argument) {
  const std::size_t slash = argument.rfind(L'\\');
  if (slash == std::wstring_view::npos) return sweeper::kBadCommandLine;
  const std::wstring_view folder = argument.substr(0, slash + 1);
  const std::wstring_view pattern = argument.substr(slash + 1);
  if (pattern.empty()) return sweeper::kBadCommandLine;
  for (wchar_t c : pattern)
    if (c == L':' || c == L'/' || c == L'"') return sweeper::kBadCommandLine;

  const bool unc = folder.substr(0, 2) == L"\\\\";
  const bool drive = folder.size() >= 3 && std::iswalpha(folder[0]) && folder[0] < 0x80 && folder[1] == L':' &&
                     folder[2] == L'\\';
  if (!unc && !drive) return sweeper::kRefusedFolder;
  if (folder.find(L'/') != std::wstring_view::npos || folder.find(L'"') != std::wstring_view::npos)
    return sweeper::kRefusedFolder;
  // Parts between backslashes: the last one (after the folder's own backslash) is empty, and so
  // are the two before a UNC server name.
  std::vector<std::wstring_view> parts = Parts(folder.substr(unc ? 2 : 0));
  parts.pop_back();
  for (std::wstring_view part : parts)
    if (part.empty() || part == L"." || part == L"..") return sweeper::kRefusedFolder;
  return sweeper::kDone;
}

// One argument after another by the system's rules for a command line: 2n backslashes before a
// quote give n and the quote opens or closes; 2n+1 give n and a literal quote; other backslashes
// are literal; inside quotes "" is a literal quote.
std::vector<std::wstring> SplitWindowsArguments(std::wstring_view line) {
  std::vector<std::wstring> args;
  std::size_t i = 0;
  while (true) {
    while (i < line.size() && (line[i] == L' ' || line[i] == L'\t')) ++i;
    if (i >= line.size()) break;
    std::wstring arg;
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != L' ' && line[i] != L'\t'))) {
      std::size_t slashes = 0;
      while (i < line.size() && line[i] == L'\\') ++slashes, ++i;
      if (i < line.size() && line[i] == L'"') {
        arg.append(slashes / 2, L'\\');
        if (slashes % 2) {
          arg += L'"';
          ++i;
        } else if (quoted && i + 1 < line.size() && line[i + 1] == L'"') {
          arg += L'"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg.append(slashes, L'\\');
        if (slashes == 0 && i < line.size()) arg += line[i++];
      }
    }
    args.push_back(arg);
  }
  return args;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::wstring argument = Argument(data, size);
  sweeper::Target target;
  const int code = sweeper::SplitTarget(argument, target);
  FUZZ_REQUIRE(code == Reference(argument));
  FUZZ_REQUIRE(code == sweeper::kDone || code == sweeper::kBadCommandLine || code == sweeper::kRefusedFolder);
  if (code != sweeper::kDone) return 0;

  FUZZ_REQUIRE(sweeper::IsAbsolute(target.folder) && !sweeper::HasOddParts(target.folder));
  FUZZ_REQUIRE(!target.folder.empty() && target.folder.back() == L'\\');
  FUZZ_REQUIRE(!target.pattern.empty() && target.pattern.find_first_of(L"\\/:\"") == std::wstring::npos);
  FUZZ_REQUIRE(target.folder + target.pattern == argument);
  for (std::wstring_view part : Parts(target.folder.substr(2)))
    FUZZ_REQUIRE(part != L"." && part != L"..");

  const std::vector<std::wstring> handedOn = SplitWindowsArguments(L"\"" + argument + L"\" n");
  FUZZ_REQUIRE(handedOn.size() == 2 && handedOn[0] == argument && handedOn[1] == L"n");
  return 0;
}
