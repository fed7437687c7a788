#include "setup/control/version_record.h"

#include <windows.h>

#include <optional>
#include <vector>

#include "common/held_folder.h"
#include "common/profile_text.h"
#include "common/text.h"

namespace versionrecord {
namespace {

std::optional<std::string> ReadAll(HANDLE h) {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(h, buffer, sizeof buffer, &got, nullptr)) return std::nullopt;
    if (got == 0) return bytes;
    bytes.append(buffer, got);
  }
}

}  // namespace

std::wstring ReadVersionRecord(const std::wstring& installFolder, const std::wstring& section, const std::wstring& key) {
  std::wstring folderPath, name;
  if (!heldfolder::SplitPath(installFolder + L"Version.dat", folderPath, name)) return {};
  const std::optional<treedelete::Opened> folder = heldfolder::OpenFolder(folderPath, {});
  if (!folder) return {};
  const treedelete::Handle file = heldfolder::OpenFileIn(*folder, name, heldfolder::FileMode::Read);
  if (!file) return {};
  const std::optional<std::string> text = ReadAll(file.get());
  if (!text) return {};
  return text::FromAnsi(profile::ValueOf(*text, text::ToAnsi(section), text::ToAnsi(key)));
}

bool WriteVersionRecord(const std::wstring& installFolder, const std::wstring& section, const std::wstring& ver,
                        const std::wstring& date) {
  // The install folder is a plain prefix: "C:\\APP\\pre" puts the record into C:\\APP.
  std::wstring folderPath, name;
  if (!heldfolder::SplitPath(installFolder + L"Version.dat", folderPath, name)) return false;
  const std::optional<treedelete::Opened> folder = heldfolder::OpenFolder(folderPath, {});
  if (!folder) return false;
  // Read first (created empty when missing): a file that is a link, has a second name or belongs
  // to a standard user is refused before anything is emptied.
  treedelete::Handle file = heldfolder::OpenFileIn(*folder, name, heldfolder::FileMode::Append);
  if (!file || !heldfolder::HasTrustedOwner(file.get())) return false;
  file.Close();
  file = heldfolder::OpenFileIn(*folder, name, heldfolder::FileMode::Read);
  if (!file) return false;
  const std::optional<std::string> old = ReadAll(file.get());
  file.Close();
  if (!old) return false;
  const std::string sectionA = text::ToAnsi(section);
  const std::string updated =
      profile::WithValue(profile::WithValue(*old, sectionA, "ver", text::ToAnsi(ver)), sectionA, "date", text::ToAnsi(date));
  file = heldfolder::OpenFileIn(*folder, name, heldfolder::FileMode::Replace);
  if (!file) return false;
  DWORD written = 0;
  if (WriteFile(file.get(), updated.data(), static_cast<DWORD>(updated.size()), &written, nullptr) &&
      written == updated.size()) {
    return true;
  }
  // Half written: the old text back, as far as the disk lets us.
  SetFilePointer(file.get(), 0, nullptr, FILE_BEGIN);
  SetEndOfFile(file.get());
  WriteFile(file.get(), old->data(), static_cast<DWORD>(old->size()), &written, nullptr);
  return false;
}

}  // namespace versionrecord
