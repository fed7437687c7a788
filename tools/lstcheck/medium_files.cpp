#include "tools/lstcheck/medium_files.h"

#include <string>
#include <system_error>

#include "common/text.h"
#include "tools/lstcheck/encoding.h"

namespace lstcheck {
namespace {

template <typename Char>
Char FoldAscii(Char c) {
  return c >= 'a' && c <= 'z' ? static_cast<Char>(c - 'a' + 'A') : c;
}

template <typename String>
bool SameNameNoCase(const String& a, const String& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

// The entry of folder named like name, ignoring the case of a to z.
std::optional<std::filesystem::path> FindEntry(const std::filesystem::path& folder, const std::filesystem::path& name) {
  std::error_code ec;
  if (std::filesystem::exists(folder / name, ec)) return folder / name;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (SameNameNoCase(it->path().filename().native(), name.native())) return it->path();
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> FindOnMedium(const std::filesystem::path& base, std::wstring_view relative) {
  if (relative.empty() || relative[0] == L'\\' || relative[0] == L'/' ||
      (relative.size() >= 2 && relative[1] == L':'))
    return std::nullopt;
  std::filesystem::path at = base;
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t end = relative.find_first_of(L"\\/", start);
    if (end == std::wstring_view::npos) end = relative.size();
    const std::wstring_view part = relative.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == L".") continue;
    if (part == L"..") {
      at = at.parent_path();
      continue;
    }
    const auto found = FindEntry(at, NativeName(part));
    if (!found) return std::nullopt;
    at = *found;
  }
  return at;
}

PathPlace PlaceOnMedium(std::wstring_view path, std::size_t depth) {
  if (!path.empty() && (path[0] == L'\\' || path[0] == L'/')) return PathPlace::kAbsolute;
  if (path.size() >= 2 && path[1] == L':') return PathPlace::kAbsolute;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find_first_of(L"\\/", start);
    if (end == std::wstring_view::npos) end = path.size();
    const std::wstring_view part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == L".") continue;
    if (part != L"..") {
      ++depth;
    } else if (depth-- == 0) {
      return PathPlace::kClimbsOut;
    }
  }
  return PathPlace::kInside;
}

bool IsProgramFile(std::wstring_view path) {
  const std::wstring upper = text::UpperAscii(path);
  return upper.ends_with(L".EXE") || upper.ends_with(L".DLL");
}

}  // namespace lstcheck
