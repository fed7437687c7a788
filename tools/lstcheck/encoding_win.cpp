#include <windows.h>

#include "tools/lstcheck/encoding.h"

namespace lstcheck {

std::wstring DecodeCp932(std::string_view bytes, bool* valid) {
  bool ignored = true;
  if (valid == nullptr) valid = &ignored;  // as on Linux: the caller may not ask
  *valid = true;
  if (bytes.empty()) return {};
  const int size = static_cast<int>(bytes.size());
  int n = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
  DWORD flags = MB_ERR_INVALID_CHARS;
  if (n == 0) {
    // Not CP932 throughout: decode again with the system's replacement characters.
    *valid = false;
    flags = 0;
    n = MultiByteToWideChar(932, 0, bytes.data(), size, nullptr, 0);
  }
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(932, flags, bytes.data(), size, out.data(), n);
  return out;
}

std::string ToUtf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), n, nullptr, nullptr);
  return out;
}

std::filesystem::path NativeName(std::wstring_view name) { return std::filesystem::path(std::wstring(name)); }

std::string PathForMessage(const std::filesystem::path& path) { return ToUtf8(path.wstring()); }

}  // namespace lstcheck
