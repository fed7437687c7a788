#pragma once
// Reads a shell link (".lnk") back through IShellLinkW. COM must be initialised by the caller.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <optional>
#include <string>

namespace cmdtest {

struct LinkData {
  std::wstring target, workingFolder, description;
  int showCommand = -1;
};

inline std::optional<LinkData> ReadLink(const std::wstring& path) {
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link))))
    return std::nullopt;
  IPersistFile* file = nullptr;
  std::optional<LinkData> out;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
      SUCCEEDED(file->Load(path.c_str(), STGM_READ))) {
    wchar_t buf[MAX_PATH] = {};
    LinkData d;
    link->GetPath(buf, MAX_PATH, nullptr, SLGP_RAWPATH);
    d.target = buf;
    link->GetWorkingDirectory(buf, MAX_PATH);
    d.workingFolder = buf;
    link->GetDescription(buf, MAX_PATH);
    d.description = buf;
    link->GetShowCmd(&d.showCommand);
    out = d;
  }
  if (file) file->Release();
  link->Release();
  return out;
}

}  // namespace cmdtest
