#include <windows.h>

#include <optional>

#include "common/profile.h"
#include "common/scrambler.h"
#include "common/text.h"

namespace scrambler {

std::wstring EncodeValue(std::wstring_view text) { return text::FromAnsi(ShiftBytes(text::ToAnsi(text), true)); }

std::wstring DecodeValue(std::wstring_view scrambled) {
  return text::FromAnsi(ShiftBytes(text::ToAnsi(scrambled), false));
}

std::wstring LauncherDecode(std::wstring_view scrambled) {
  return LauncherDecodeUnits(scrambled, [](char byte) -> std::wstring {
    // Converted alone, a lead byte has no trail byte; the system would give a substitute
    // character, the decode gives none.
    if (IsDBCSLeadByteEx(CP_ACP, static_cast<BYTE>(byte))) return {};
    return text::FromAnsi(std::string_view(&byte, 1));
  });
}

std::wstring LookupCurrentEntry(const std::wstring& settingsFile, const std::wstring& section) {
  const std::wstring names = profile::ReadProfileText(settingsFile, section, std::nullopt);
  std::optional<std::wstring> greatest;
  for (std::size_t start = 0; start < names.size();) {
    std::size_t end = names.find(L'\0', start);
    if (end == std::wstring::npos) end = names.size();
    std::wstring name = names.substr(start, end - start);
    if (!greatest || text::CompareOrdinal(name, *greatest) > 0) greatest = std::move(name);
    start = end + 1;
  }
  if (!greatest) return {};

  const std::wstring stored = profile::ReadProfileText(settingsFile, section, *greatest);
  if (stored.empty()) return {};
  std::wstring value = DecodeValue(text::Trim(stored));
  if (text::StartsWithNoCase(value, L"/P:")) value.erase(0, 3);
  return value.substr(0, 2);
}

}  // namespace scrambler
