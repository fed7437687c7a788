// Profile (INI) file helpers. Both programs read values through GetPrivateProfileStringW with room
// for 512 characters; the setup engine writes through the ANSI interface, the launcher through the
// wide one. Windows only.
#pragma once
#include <optional>
#include <string>

namespace profile {

// Setup engine read: the value of key in section, at most 511 characters; with no key, all key
// names of the section in file order, each followed by a NUL character, however long the list.
// Empty when the file, section or key is missing.
std::wstring ReadProfileText(const std::wstring& file, const std::wstring& section,
                             std::optional<std::wstring> key);

// Setup engine write: all texts converted to the ANSI code page and written through
// WritePrivateProfileStringA. An empty value is written as an empty value; no value (nullopt)
// removes the key. Returns success.
bool WriteProfileText(const std::wstring& file, const std::wstring& section, const std::wstring& key,
                      std::optional<std::wstring> value);

// Launcher read: the value of key in section (no default, 512 characters of room); empty when the
// call returns no characters.
std::wstring LauncherProfileRead(const std::wstring& file, const std::wstring& section,
                                 const std::wstring& key);

// Launcher write through WritePrivateProfileStringW. Returns success.
bool LauncherProfileWrite(const std::wstring& file, const std::wstring& section, const std::wstring& key,
                          const std::wstring& value);

}  // namespace profile
