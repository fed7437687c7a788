/*
 * Splits an argument into folder and pattern and checks both as text alone. SplitTarget tests the
 * pattern before the folder, so an argument with both faults yields kBadCommandLine. The folder
 * must then pass IsAbsolute and HasOddParts.
 */
#include "tools/sweeper2/target_syntax.h"

namespace sweeper {

bool IsAbsolute(std::wstring_view path) {
  const bool letter = path.size() >= 3 && ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
                      path[1] == L':' && path[2] == L'\\';
  const bool unc = path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\';
  return letter || unc;
}

bool HasOddParts(std::wstring_view path) {
  // Skips a UNC path's two leading backslashes, which would otherwise count as empty parts.
  const std::size_t start = (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\') ? 2 : 0;
  std::size_t partBegin = start;
  // Runs one past the end so the last part is tested too. In "C:\a\" that part is empty and
  // passes.
  for (std::size_t i = start; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != L'\\' && path[i] != L'/') continue;
    const std::wstring_view part = path.substr(partBegin, i - partBegin);
    if (part == L"." || part == L"..") return true;
    // A UNC path's server name may not be empty either ("\\\x").
    if (part.empty() && i < path.size() && (i > start || start == 2)) return true;
    partBegin = i + 1;
  }
  return path.find(L'/') != std::wstring_view::npos;
}

int SplitTarget(std::wstring_view argument, Target& target) {
  const std::size_t slash = argument.find_last_of(L'\\');
  if (slash == std::wstring_view::npos || slash + 1 >= argument.size()) return kBadCommandLine;
  // Keeping the backslash matters for a root: "C:\*.*" gives "C:\", while "C:" would fail
  // IsAbsolute.
  target.folder = std::wstring(argument.substr(0, slash + 1));
  target.pattern = std::wstring(argument.substr(slash + 1));
  if (target.pattern.find_first_of(L":/\"") != std::wstring::npos) return kBadCommandLine;
  // No folder name holds a double quote; one in the text would not survive being handed on.
  if (!IsAbsolute(target.folder) || HasOddParts(target.folder) || target.folder.find(L'"') != std::wstring::npos)
    return kRefusedFolder;
  return kDone;
}

}  // namespace sweeper
