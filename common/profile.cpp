#include <windows.h>

#include "common/profile.h"
#include "common/profile_text.h"
#include "common/text.h"

namespace profile {
namespace {

constexpr DWORD kProfileChars = 512;
// The key list grows up to this; a section of more key text than that is no settings file of ours.
constexpr DWORD kMaxKeyListChars = 16 * 1024 * 1024;

// GetPrivateProfileStringW into 512 characters.
std::wstring ReadProfile(const std::wstring& file, const std::wstring& section, const wchar_t* key,
                         const wchar_t* defaultValue) {
  wchar_t buffer[kProfileChars] = {};
  const DWORD n = GetPrivateProfileStringW(section.c_str(), key, defaultValue, buffer, kProfileChars, file.c_str());
  return std::wstring(buffer, ValueLength(n, kProfileChars));
}

// The key names of section, each ended by a NUL. A list cut at a fixed size would lose keys (and cut
// the last one kept), so the buffer grows until the list fits. The count covers the names and
// their NULs but not the final extra NUL.
std::wstring ReadKeyList(const std::wstring& file, const std::wstring& section) {
  std::wstring buffer(kProfileChars, L'\0');
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD n = GetPrivateProfileStringW(section.c_str(), nullptr, L"", buffer.data(), size, file.c_str());
    if (std::size_t keep = 0; KeyListComplete(n, size, kMaxKeyListChars, keep)) {
      buffer.resize(keep);
      return buffer;
    }
    buffer.assign(static_cast<std::size_t>(size) * 2, L'\0');
  }
}

}  // namespace

std::wstring ReadProfileText(const std::wstring& file, const std::wstring& section,
                             std::optional<std::wstring> key) {
  return key ? ReadProfile(file, section, key->c_str(), L"") : ReadKeyList(file, section);
}

bool WriteProfileText(const std::wstring& file, const std::wstring& section, const std::wstring& key,
                      std::optional<std::wstring> value) {
  const std::string fileA = text::ToAnsi(file);
  const std::string sectionA = text::ToAnsi(section);
  const std::string keyA = text::ToAnsi(key);
  const std::string valueA = value ? text::ToAnsi(*value) : std::string();
  return WritePrivateProfileStringA(sectionA.c_str(), keyA.c_str(), value ? valueA.c_str() : nullptr,
                                    fileA.c_str()) != FALSE;
}

std::wstring LauncherProfileRead(const std::wstring& file, const std::wstring& section, const std::wstring& key) {
  return ReadProfile(file, section, key.c_str(), nullptr);
}

bool LauncherProfileWrite(const std::wstring& file, const std::wstring& section, const std::wstring& key,
                          const std::wstring& value) {
  return WritePrivateProfileStringW(section.c_str(), key.c_str(), value.c_str(), file.c_str()) != FALSE;
}

}  // namespace profile
