#include "setup/safeguards/folder_search.h"

#include <windows.h>

#include <vector>

#include "common/error_text.h"
#include "common/held_folder.h"

namespace foldersearch {
namespace {

constexpr wchar_t kCaption[] = L"Stagehand";
constexpr std::size_t kSystemTextChars = 256;

class FindHandle {
 public:
  // Basic information leaves out the entries' short names, which are extra work for the file system.
  FindHandle(const std::wstring& pattern, WIN32_FIND_DATAW& data, bool shortNames = true)
      : h_(FindFirstFileExW(pattern.c_str(), shortNames ? FindExInfoStandard : FindExInfoBasic, &data,
                            FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH)) {}
  ~FindHandle() {
    if (h_ != INVALID_HANDLE_VALUE) FindClose(h_);
  }
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;
  bool Ok() const { return h_ != INVALID_HANDLE_VALUE; }
  bool Next(WIN32_FIND_DATAW& data) { return FindNextFileW(h_, &data) != FALSE; }

 private:
  HANDLE h_;
};

bool IsDotEntry(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

// A plain name can be matched while the folder is listed, saving a lookup per folder. Wildcards,
// sub-paths and names that the system trims (trailing dot or blank) go through the system's own
// lookup instead.
bool IsPlainName(const std::wstring& name) {
  return !name.empty() && name.find_first_of(L"*?\\/:") == std::wstring::npos && name.back() != L'.' &&
         name.back() != L' ';
}

// The system's lookup of a name also matches the 8.3 short name of an entry ("VARNEL~1.EXE").
// Only a name of that shape can be one: at most eight characters, a dot and at most three more.
bool MayBeShortName(const std::wstring& name) {
  const std::size_t dot = name.find(L'.');
  if (dot == std::wstring::npos) return name.size() <= 8;
  return dot >= 1 && dot <= 8 && name.size() - dot - 1 <= 3 && name.find(L'.', dot + 1) == std::wstring::npos;
}

bool SameName(const wchar_t* a, const std::wstring& b) {
  return CompareStringOrdinal(a, -1, b.c_str(), static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// How a folder's listing is compared with the name, when it is.
enum class Match { System, LongName, LongOrShortName };

std::wstring Search(const std::wstring& folder, const std::wstring& name, Match match) {
  WIN32_FIND_DATAW data;
  if (match == Match::System) {
    FindHandle direct(folder + name, data);
    if (direct.Ok()) return folder + name;
  }
  std::vector<std::wstring> subfolders;
  {
    FindHandle list(folder + L"*.*", data, match == Match::LongOrShortName);
    if (!list.Ok()) return {};
    do {
      if (match != Match::System &&
          (SameName(data.cFileName, name) ||
           (match == Match::LongOrShortName && data.cAlternateFileName[0] && SameName(data.cAlternateFileName, name))))
        return folder + name;
      const DWORD a = data.dwFileAttributes;
      // A link may point above itself; entering it could loop forever.
      if ((a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT) && !IsDotEntry(data.cFileName))
        subfolders.emplace_back(data.cFileName);
    } while (list.Next(data));
  }
  for (const std::wstring& sub : subfolders) {
    std::wstring found = Search(folder + sub + L"\\", name, match);
    if (!found.empty()) return found;
  }
  return {};
}

std::int64_t FailWithSystemText(std::wstring& pendingMessage) {
  std::wstring text = errtext::SystemMessage(GetLastError(), kSystemTextChars);
  pendingMessage = text.empty() ? L"ドライブの指定に誤りがあります。" : text;
  return -1;
}

}  // namespace

std::wstring FindInFolderTree(const std::wstring& startFolder, const std::wstring& name) {
  const Match match = !IsPlainName(name)     ? Match::System
                      : MayBeShortName(name) ? Match::LongOrShortName
                                             : Match::LongName;
  return Search(startFolder, name, match);
}

std::int64_t GetDriveFreeKB(const std::wstring& root, setup::OperatorUi& ui, std::wstring& pendingMessage) {
  ui.ShowStatus(setup::kStatusFindComputer, root + L" （空き領域計算）");
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof(version);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  const BOOL haveVersion = GetVersionExA(&version);
#pragma GCC diagnostic pop
  if (!haveVersion) {
    pendingMessage = L"動作環境が取得出来ません。";
    return -1;
  }
  const bool extended = version.dwPlatformId == VER_PLATFORM_WIN32_NT || (version.dwBuildNumber & 0xFFFF) > 1000;
  if (extended) {
    // Looked up by name: systems before it lack the call. kernel32 is in every process already;
    // taking the loaded module never searches the program's folder for a DLL of that name.
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) {
      ui.Message(L"kernel32.dll のロードに失敗しました。", kCaption, MB_OK | MB_ICONERROR);
      return -1;
    }
    using FreeSpaceEx = BOOL(WINAPI*)(LPCWSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
    auto call = reinterpret_cast<FreeSpaceEx>(reinterpret_cast<void*>(GetProcAddress(kernel, "GetDiskFreeSpaceExW")));
    if (call == nullptr) {
      ui.Message(L"GetDiskFreeSpaceExW のアドレス取得に失敗しました。", kCaption, MB_OK | MB_ICONERROR);
      return -1;
    }
    ULARGE_INTEGER available{}, total{}, free{};
    if (!call(root.c_str(), &available, &total, &free)) return FailWithSystemText(pendingMessage);
    return static_cast<std::int64_t>(available.QuadPart / 1024);
  }
  DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
  if (!GetDiskFreeSpaceW(root.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters))
    return FailWithSystemText(pendingMessage);
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(freeClusters) * bytesPerSector * sectorsPerCluster /
                                   1024);
}

bool IsTrustedFolder(const std::wstring& path) {
  return heldfolder::OpenFolder(path, {.create = false, .trustedOwners = true}).has_value();
}

}  // namespace foldersearch
