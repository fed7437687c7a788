#include "launcher/startup.h"

#include <windows.h>
#include <psapi.h>

#include <string_view>

#include "common/error_text.h"
#include "common/list_reader.h"
#include "common/profile.h"
#include "common/scrambler.h"
#include "common/text.h"
#include "launcher/list_rules.h"

namespace launcher {
namespace {

constexpr DWORD kDriveStringChars = 2048;
constexpr DWORD kProcessNameChars = 100;
constexpr std::size_t kProcessRoom = 1024;

std::wstring WithBackslash(std::wstring path) {
  if (path.empty() || path.back() != L'\\') path += L'\\';
  return path;
}

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring CurrentFolder() {
  const DWORD needed = GetCurrentDirectoryW(0, nullptr);
  if (needed == 0) return {};
  std::wstring folder(needed, L'\0');
  const DWORD got = GetCurrentDirectoryW(needed, folder.data());
  folder.resize(got < needed ? got : 0);
  return folder;
}

// GetTempPathW may report the 8.3 form; the result file path and the setup engine's view of it
// should use the long form.
std::wstring LongTempFolder() {
  wchar_t temp[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  if (n == 0 || n > MAX_PATH) return {};
  const DWORD needed = GetLongPathNameW(temp, nullptr, 0);
  if (needed == 0) return temp;
  std::wstring longForm(needed, L'\0');
  const DWORD got = GetLongPathNameW(temp, longForm.data(), needed);
  if (got == 0 || got >= needed) return temp;
  longForm.resize(got);
  return WithBackslash(longForm);
}

}  // namespace

std::vector<std::wstring> RunningProcessNames(std::size_t initialRoom) {
  // EnumProcesses says nothing about processes beyond the room given: while the answer fills the
  // room, there may be more, so ask again with twice the room.
  std::vector<DWORD> ids(initialRoom > 0 ? initialRoom : 1);
  DWORD bytes = 0;
  std::vector<std::wstring> names;
  for (;;) {
    const DWORD room = static_cast<DWORD>(ids.size() * sizeof(DWORD));
    if (!EnumProcesses(ids.data(), room, &bytes)) return names;
    if (bytes < room) break;
    ids.resize(ids.size() * 2);
  }
  const DWORD count = bytes / sizeof(DWORD);
  for (DWORD i = 0; i < count; ++i) {
    std::wstring name;
    if (HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, ids[i])) {
      HMODULE module = nullptr;
      DWORD needed = 0;
      if (EnumProcessModules(process, &module, sizeof(module), &needed)) {
        wchar_t base[kProcessNameChars + 1] = {};
        const DWORD n = GetModuleBaseNameW(process, module, base, kProcessNameChars + 1);
        name.assign(base, n <= kProcessNameChars ? n : kProcessNameChars);
      }
      CloseHandle(process);
    }
    names.push_back(std::move(name));
  }
  return names;
}

void TakeFolders(LauncherState& state, const std::wstring& startFolder) {
  state.startFolder = WithBackslash(startFolder.empty() ? CurrentFolder() : startFolder);
  state.listPath = state.startFolder + L"Doorman.lst";
  state.tempFolder = LongTempFolder();
}

bool FindDataFolder(LauncherState& state, LauncherUi& ui) {
  state.settingsPath.clear();
  wchar_t buffer[kDriveStringChars + 1] = {};
  const DWORD n = GetLogicalDriveStringsW(kDriveStringChars, buffer);
  if (n == 0) {
    ui.ShowMessage(L"使用可能なドライブを取得できません。", BoxIcon::Error);
    return false;
  }
  // A buffer too small gives the needed size instead; the roots that fit are still searched.
  const DWORD filled = n < kDriveStringChars ? n : kDriveStringChars;
  for (const wchar_t* root = buffer; root < buffer + filled && *root != L'\0'; root += wcslen(root) + 1) {
    const UINT type = GetDriveTypeW(root);
    if (type == DRIVE_CDROM || type == DRIVE_REMOVABLE) continue;
    const std::wstring folder = std::wstring(root) + L"VORNICK_SYS";
    const std::wstring file = folder + L"\\VARNEL.INI";
    if (IsFolder(folder) && IsFile(file)) {
      state.settingsPath = file;
      return true;
    }
  }
  return false;
}

int ReadInitSection(LauncherState& state, InitTexts& texts) {
  launchlist::InitReader reader(state, texts);
  return listfile::ReadListFile(state.listPath, [&reader](const std::wstring& line) { return reader.Feed(line); });
}

bool GuardProcesses(const std::vector<std::wstring>& guardedPrograms, LauncherUi& ui) {
  for (const auto& name : RunningProcessNames(kProcessRoom)) {
    const std::wstring upperName = text::UpperAscii(name);
    for (const auto& entry : guardedPrograms) {
      if (upperName == text::UpperAscii(entry)) {
        ui.ShowMessage(entry + L" が実行中です。", BoxIcon::Error);
        return true;
      }
    }
  }
  return false;
}

bool RunStartup(LauncherState& state, InitTexts& texts, LauncherUi& ui, const std::wstring& startFolder) {
  TakeFolders(state, startFolder);
  FindDataFolder(state, ui);
  if (!IsFile(state.listPath)) {
    ui.ShowMessage(L"Doorman.lst ファイルが見つかりません。", BoxIcon::Error);
    return false;
  }
  if (const int error = ReadInitSection(state, texts); error != 0) {
    ui.ShowMessage(errtext::IoErrorMessage(error), BoxIcon::Error);
    return false;
  }
  if (state.guardedPrograms.empty()) return true;

  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof(version);  // 148 bytes
  static_assert(sizeof(OSVERSIONINFOA) == 148);
  if (!GetVersionExA(&version)) {
    ui.ShowMessage(L"動作環境が取得出来ません", BoxIcon::Warning, L"OS取得");
    return false;
  }
  // Every supported system reports the NT family, so PSAPI's enumeration serves all platforms.
  if (GuardProcesses(state.guardedPrograms, ui)) state.startMode = -1;
  return true;
}

std::wstring MaintenanceDriveLookup(const std::wstring& settingsPath, const std::wstring& button,
                                    const std::wstring& key) {
  const std::wstring value = profile::LauncherProfileRead(settingsPath, L"Button" + button, key);
  if (value.empty()) return {};
  return launchlist::DriveFromDecoded(scrambler::LauncherDecode(text::Trim(value)));
}

}  // namespace launcher
