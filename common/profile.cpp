#include <windows.h>

#include "common/profile.h"
#include "common/text.h"

namespace profile {
namespace {

constexpr DWORD kProfileChars = 512;

// GetPrivateProfileStringW into 512 characters. With no key the buffer holds the key names, each
// ended by a NUL; the count the call returns covers them but not the final extra NUL.
std::wstring ReadProfile(const std::wstring& file, const std::wstring& section, const wchar_t* key,
                         const wchar_t* defaultValue) {
  wchar_t buffer[kProfileChars] = {};
  const DWORD n = GetPrivateProfileStringW(section.c_str(), key, defaultValue, buffer, kProfileChars, file.c_str());
  return std::wstring(buffer, n < kProfileChars ? n : kProfileChars - 1);
}

}  // namespace

std::wstring ReadProfileText(const std::wstring& file, const std::wstring& section,
                             std::optional<std::wstring> key) {
  return ReadProfile(file, section, key ? key->c_str() : nullptr, L"");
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
