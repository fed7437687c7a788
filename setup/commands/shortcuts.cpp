#include "setup/commands/shortcuts.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "setup/safeguards/folder_search.h"

namespace shortcuts {
namespace {

// The component system for one call; ended only when this call started it.
class ComScope {
 public:
  ComScope() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComScope() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT hr_;
};

template <typename T>
struct ComPtr {
  T* p = nullptr;
  ~ComPtr() {
    if (p) p->Release();
  }
};

void SaveLink(const std::wstring& linkPath, const std::wstring& folder, const std::wstring& fileName,
              const std::wstring& caption, const std::wstring& arguments, const std::wstring& workingFolder,
              const std::wstring& iconPath) {
  ComPtr<IShellLinkW> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link.p))))
    return;
  link.p->SetWorkingDirectory(folder.c_str());
  link.p->SetPath((folder + L"\\" + fileName).c_str());
  link.p->SetDescription(caption.c_str());
  if (!arguments.empty()) link.p->SetArguments(arguments.c_str());
  if (!workingFolder.empty()) link.p->SetWorkingDirectory(workingFolder.c_str());
  if (!iconPath.empty()) link.p->SetIconLocation(iconPath.c_str(), 0);
  link.p->SetShowCmd(SW_SHOWDEFAULT);
  ComPtr<IPersistFile> file;
  if (FAILED(link.p->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file.p)))) return;
  file.p->Save(linkPath.c_str(), TRUE);
}

// The all-users folder when the system has one, else the current user's.
int ChooseFolder(int common, int user, void* owner) {
  return GetSpecialFolder(common, owner).empty() ? user : common;
}

}  // namespace

std::wstring GetSpecialFolder(int csidl, void* owner) {
  LPITEMIDLIST items = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(static_cast<HWND>(owner), csidl, &items)) || items == nullptr) return {};
  wchar_t path[MAX_PATH] = {};
  const BOOL ok = SHGetPathFromIDListW(items, path);
  CoTaskMemFree(items);
  if (!ok) return {};
  std::wstring out(path);
  if (!out.empty() && out.back() == L'\\') out.pop_back();
  return out;
}

void CreateShortcut(const std::wstring& folder, const std::wstring& fileName, const std::wstring& caption,
                    const std::wstring& arguments, const std::wstring& workingFolder,
                    const std::wstring& iconPath, int csidl, bool save, void* owner) {
  const std::wstring special = GetSpecialFolder(csidl, owner);
  // Without the folder the path would name the root of the current drive.
  if (special.empty()) return;
  const std::wstring linkPath = special + L"\\" + caption + L".lnk";
  if (save) {
    ComScope com;
    SaveLink(linkPath, folder, fileName, caption, arguments, workingFolder, iconPath);
  } else {
    DeleteFileW(linkPath.c_str());
  }
}

void CreateMenuShortcuts(const std::wstring& destination, bool menuIconFlag, void* owner) {
  const std::size_t cut = destination.find_last_of(L"\\:");
  std::wstring folder = cut == std::wstring::npos ? std::wstring() : destination.substr(0, cut + 1);
  const std::wstring name = cut == std::wstring::npos ? destination : destination.substr(cut + 1);
  if (!folder.empty() && folder.back() == L'\\') folder.pop_back();

  const int desktop = ChooseFolder(kCommonDesktop, kUserDesktop, owner);
  CreateShortcut(folder, name, kMenuCaption, L"", L"", L"", desktop, true, owner);
  // Also removes a desktop shortcut that an earlier installation left.
  if (!menuIconFlag) CreateShortcut(folder, name, kMenuCaption, L"", L"", L"", desktop, false, owner);
  const int programs = ChooseFolder(kCommonPrograms, kUserPrograms, owner);
  CreateShortcut(folder, name, kMenuCaption, L"", L"", L"", programs, true, owner);
}

void RemoveOldShortcuts(const std::vector<std::wstring>& removals, const std::wstring& windowsFolder) {
  for (const std::wstring& entry : removals) {
    if (entry.empty()) break;
    const std::wstring found = foldersearch::FindInFolderTree(windowsFolder, entry + L".lnk");
    if (!found.empty()) DeleteFileW(found.c_str());
  }
}

}  // namespace shortcuts
