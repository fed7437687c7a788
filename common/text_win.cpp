#include <windows.h>

#include <algorithm>
#include <climits>

#include "common/text.h"

namespace text {

std::wstring UpperLocale(std::wstring_view s) {
  std::wstring out(s);
  // CharUpperBuffW works in place and keeps the length; pieces keep the count within a DWORD.
  for (std::size_t done = 0; done < out.size();) {
    const DWORD n = static_cast<DWORD>(std::min<std::size_t>(out.size() - done, INT_MAX));
    CharUpperBuffW(out.data() + done, n);
    done += n;
  }
  return out;
}

std::string ToAnsi(std::wstring_view s) {
  if (s.empty()) return {};
  // Texts handled here are far below 2 GiB; anything larger is cut rather than overflowing the int.
  const int len = static_cast<int>(std::min<std::size_t>(s.size(), INT_MAX / 2));
  const int bytes = WideCharToMultiByte(CP_ACP, 0, s.data(), len, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string out(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_ACP, 0, s.data(), len, out.data(), bytes, nullptr, nullptr);
  return out;
}

std::wstring FromAnsi(std::string_view s) {
  if (s.empty()) return {};
  const int len = static_cast<int>(std::min<std::size_t>(s.size(), INT_MAX));
  const int units = MultiByteToWideChar(CP_ACP, 0, s.data(), len, nullptr, 0);
  if (units <= 0) return {};
  std::wstring out(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_ACP, 0, s.data(), len, out.data(), units);
  return out;
}

}  // namespace text
