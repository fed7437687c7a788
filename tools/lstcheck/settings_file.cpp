#include "tools/lstcheck/settings_file.h"

#include <algorithm>

#include "common/profile_text.h"
#include "common/scrambler.h"
#include "common/text.h"
#include "tools/lstcheck/encoding.h"

namespace lstcheck {
namespace {

std::string_view TrimBytes(std::string_view s) {
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// The stored bytes as text with one character per byte, so the scrambler's text interface keeps
// them unchanged; and back.
std::wstring ByteUnits(std::string_view bytes) {
  std::wstring out;
  for (char c : bytes) out += static_cast<wchar_t>(static_cast<unsigned char>(c));
  return out;
}

std::string UnitBytes(std::wstring_view units) {
  std::string out;
  for (wchar_t c : units) out += static_cast<char>(c & 0xFF);
  return out;
}

std::wstring DecodeStored(std::wstring_view units) {
  return DecodeCp932(scrambler::ShiftBytes(UnitBytes(units), false), nullptr);
}

}  // namespace

std::vector<SettingsSection> ReadSettings(std::string_view bytes) {
  std::vector<SettingsSection> sections;
  SettingsSection* current = nullptr;
  while (!bytes.empty()) {
    const std::size_t end = std::min(bytes.find('\n'), bytes.size());
    const std::string_view line = TrimBytes(bytes.substr(0, end));
    bytes.remove_prefix(std::min(end + 1, bytes.size()));
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      const std::wstring name = DecodeCp932(line.substr(1, line.find(']') - 1), nullptr);
      const auto same = [&](const SettingsSection& s) { return text::UpperAscii(s.name) == text::UpperAscii(name); };
      auto it = std::find_if(sections.begin(), sections.end(), same);
      if (it == sections.end()) it = sections.insert(sections.end(), SettingsSection{name, {}, {}, {}});
      current = &*it;
      continue;
    }
    const std::size_t eq = line.find('=');
    if (current == nullptr || eq == std::string_view::npos) continue;
    const std::string stored(TrimBytes(line.substr(eq + 1)));
    current->keys.push_back(SettingsKey{DecodeCp932(TrimBytes(line.substr(0, eq)), nullptr), stored,
                                        DecodeStored(ByteUnits(stored))});
  }
  for (SettingsSection& section : sections) {
    std::wstring keyList;
    for (const SettingsKey& key : section.keys) keyList += key.name + L'\0';
    const auto readValue = [&](const std::wstring& name) {
      // The profile read answers the first key of that name.
      for (const SettingsKey& key : section.keys)
        if (text::UpperAscii(key.name) == text::UpperAscii(name)) return ByteUnits(key.stored);
      return std::wstring();
    };
    section.currentDrive = scrambler::CurrentEntryFrom(keyList, readValue, DecodeStored);
    for (const std::wstring& name : profile::SplitKeyList(keyList))
      if (section.currentKey.empty() || text::CompareOrdinal(name, section.currentKey) > 0) section.currentKey = name;
  }
  return sections;
}

std::string FormatSettings(const std::string& file, const std::vector<SettingsSection>& sections, Lang lang) {
  const bool ja = lang == Lang::kJa;
  // Appended piece by piece: GCC 12 warns wrongly on a literal followed by a temporary string.
  std::string out = file;
  out.append(ja ? "（値は復号して表示しています）\n" : " (values decoded)\n");
  if (sections.empty()) out.append(ja ? "  セクションがありません\n" : "  no sections\n");
  for (const SettingsSection& section : sections) {
    out.append("[").append(ToUtf8(section.name)).append("]\n");
    for (const SettingsKey& key : section.keys)
      out.append("  ").append(ToUtf8(key.name)).append("=").append(ToUtf8(key.decoded)).append("\n");
    if (section.currentKey.empty()) continue;
    const std::string drive = section.currentDrive.empty() ? (ja ? "なし" : "none") : ToUtf8(section.currentDrive);
    out.append(ja ? "  現在のエントリ: " : "  current entry: ").append(ToUtf8(section.currentKey));
    out.append(ja ? "（ドライブ " : " (drive ").append(drive).append(ja ? "）\n" : ")\n");
  }
  return out;
}

}  // namespace lstcheck
