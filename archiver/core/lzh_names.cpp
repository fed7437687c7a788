/*
 * Tests one path component in stages, from the whole name through its characters to the part
 * before the first dot, and refuses at the first failure.
 */
#include "lzh_names.h"

namespace lzh {
namespace {

// Only `a` is folded, and only a-z, so `b` must be upper case.
bool EqualsNoCase(const wchar_t* a, std::size_t n, const char* b) {
  for (std::size_t i = 0; i < n; ++i, ++b) {
    if (!*b) return false;
    const wchar_t c = a[i] >= L'a' && a[i] <= L'z' ? static_cast<wchar_t>(a[i] - 32) : a[i];
    if (c != static_cast<wchar_t>(static_cast<unsigned char>(*b))) return false;
  }
  return *b == '\0';
}

}  // namespace

bool IsSafeComponent(const wchar_t* name, std::size_t n) {
  if (n == 0 || (n == 1 && name[0] == L'.') || (n == 2 && name[0] == L'.' && name[1] == L'.')) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const wchar_t c = name[i];
    if (c < 32 || c == L'\\' || c == L'/' || c == L':' || c == L'*' || c == L'?' || c == L'"' || c == L'<' ||
        c == L'>' || c == L'|')
      return false;
  }
  if (name[n - 1] == L'.' || name[n - 1] == L' ') return false;
  // Stops at the first dot: "nul.tar.gz" is judged as "nul".
  std::size_t stem = 0;
  while (stem < n && name[stem] != L'.') ++stem;
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* device : kDevices)
    if (EqualsNoCase(name, stem, device)) return false;
  // "com1.txt" is refused; "COM10" has a stem of 5 and passes.
  if (stem == 4 && (EqualsNoCase(name, 3, "COM") || EqualsNoCase(name, 3, "LPT")) && name[3] >= L'0' && name[3] <= L'9')
    return false;
  return true;
}

}  // namespace lzh
