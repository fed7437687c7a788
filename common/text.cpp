#include "common/text.h"

#include <cstdint>

namespace text {
namespace {

bool IsBlankOrControl(wchar_t c) { return static_cast<unsigned>(c) <= 32; }

wchar_t UpperAsciiChar(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c; }

}  // namespace

std::wstring Trim(std::wstring_view s) {
  std::size_t begin = 0;
  std::size_t end = s.size();
  while (begin < end && IsBlankOrControl(s[begin])) ++begin;
  while (end > begin && IsBlankOrControl(s[end - 1])) --end;
  return std::wstring(s.substr(begin, end - begin));
}

std::wstring UpperAscii(std::wstring_view s) {
  std::wstring out(s);
  for (auto& c : out) c = UpperAsciiChar(c);
  return out;
}

bool StartsWithNoCase(std::wstring_view s, std::wstring_view prefix) {
  if (prefix.size() > s.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (UpperAsciiChar(s[i]) != UpperAsciiChar(prefix[i])) return false;
  }
  return true;
}

int CompareOrdinal(std::wstring_view a, std::wstring_view b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Code units compare unsigned; wchar_t is signed on some hosts.
    const auto ua = static_cast<std::uint32_t>(a[i]) & 0xFFFFu;
    const auto ub = static_cast<std::uint32_t>(b[i]) & 0xFFFFu;
    if (ua != ub) return ua < ub ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace text
