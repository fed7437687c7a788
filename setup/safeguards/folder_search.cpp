#include "setup/safeguards/folder_search.h"

#include <windows.h>

#include <memory>
#include <vector>

#include "common/error_text.h"

namespace foldersearch {
namespace {

constexpr wchar_t kCaption[] = L"Stagehand";
constexpr std::size_t kSystemTextChars = 256;

class FindHandle {
 public:
  FindHandle(const std::wstring& pattern, WIN32_FIND_DATAW& data)
      : h_(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                            FIND_FIRST_EX_LARGE_FETCH)) {}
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

bool SameName(const wchar_t* a, const std::wstring& b) {
  return CompareStringOrdinal(a, -1, b.c_str(), static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

std::wstring Search(const std::wstring& folder, const std::wstring& name, bool plain) {
  WIN32_FIND_DATAW data;
  if (!plain) {
    FindHandle direct(folder + name, data);
    if (direct.Ok()) return folder + name;
  }
  std::vector<std::wstring> subfolders;
  {
    FindHandle list(folder + L"*.*", data);
    if (!list.Ok()) return {};
    do {
      if (plain && SameName(data.cFileName, name)) return folder + name;
      const DWORD a = data.dwFileAttributes;
      // A link may point above itself; entering it could loop forever.
      if ((a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT) && !IsDotEntry(data.cFileName))
        subfolders.emplace_back(data.cFileName);
    } while (list.Next(data));
  }
  for (const std::wstring& sub : subfolders) {
    std::wstring found = Search(folder + sub + L"\\", name, plain);
    if (!found.empty()) return found;
  }
  return {};
}

std::int64_t FailWithSystemText(std::wstring& pendingMessage) {
  std::wstring text = errtext::SystemMessage(GetLastError(), kSystemTextChars);
  pendingMessage = text.empty() ? L"ドライブの指定に誤りがあります。" : text;
  return -1;
}

struct LibraryCloser {
  void operator()(HMODULE m) const { FreeLibrary(m); }
};

}  // namespace

std::wstring FindInFolderTree(const std::wstring& startFolder, const std::wstring& name) {
  return Search(startFolder, name, IsPlainName(name));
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
    // Looked up by name: systems before it lack the call.
    HMODULE kernel = LoadLibraryW(L"kernel32.dll");
    if (kernel == nullptr) {
      ui.Message(L"kernel32.dll のロードに失敗しました。", kCaption, MB_OK | MB_ICONERROR);
      return -1;
    }
    std::unique_ptr<HINSTANCE__, LibraryCloser> owner(kernel);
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

}  // namespace foldersearch
