#include <windows.h>

#include <optional>

#include "common/profile.h"
#include "common/scrambler.h"
#include "common/text.h"

namespace scrambler {

std::wstring EncodeValue(std::wstring_view text) { return EncodeValueWith(text, text::ToAnsi, text::FromAnsi); }

std::wstring DecodeValue(std::wstring_view scrambled) { return DecodeValueWith(scrambled, text::ToAnsi, text::FromAnsi); }

std::wstring LauncherDecode(std::wstring_view scrambled) {
  return LauncherDecodeUnits(scrambled, [](char byte) -> std::wstring {
    // Converted alone, a lead byte has no trail byte; the system would give a substitute
    // character, the decode gives none.
    if (IsDBCSLeadByteEx(CP_ACP, static_cast<BYTE>(byte))) return {};
    return text::FromAnsi(std::string_view(&byte, 1));
  });
}

std::wstring LookupCurrentEntry(const std::wstring& settingsFile, const std::wstring& section) {
  return CurrentEntryFrom(
      profile::ReadProfileText(settingsFile, section, std::nullopt),
      [&](const std::wstring& key) { return profile::ReadProfileText(settingsFile, section, key); },
      [](std::wstring_view stored) { return DecodeValue(stored); });
}

}  // namespace scrambler
