// The product settings file (VORNICK_SYS\Varnel.ini) as an administrator needs to read it: each
// section's keys with their values decoded by the programs' own scrambler, and the current entry
// that the setup engine ($KL, $CH) takes from the section.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "tools/lstcheck/messages.h"

namespace lstcheck {

struct SettingsKey {
  std::wstring name;
  std::string stored;    // the bytes after "=" as the file holds them (scrambled)
  std::wstring decoded;  // what the setup engine wrote
};

struct SettingsSection {
  std::wstring name;
  std::vector<SettingsKey> keys;  // in file order
  std::wstring currentKey;        // the ordinally greatest key name; empty without keys
  std::wstring currentDrive;      // its value without "/P:", first two characters
};

// Reads the file's bytes (CP932, as the profile functions write them) the way the profile read
// does: sections by name, "name=value" with blanks around both removed, comments and other lines
// skipped. A section written twice is one section.
std::vector<SettingsSection> ReadSettings(std::string_view bytes);

// The sections as text for the administrator, in the given language.
std::string FormatSettings(const std::string& file, const std::vector<SettingsSection>& sections, Lang lang);

}  // namespace lstcheck
