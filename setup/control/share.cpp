#include "setup/control/share.h"

#include <windows.h>
#include <lmcons.h>
#include <lmshare.h>
#include <shlobj.h>

#include <string>

namespace share {
namespace {

constexpr DWORD kShareExists = 2118;  // NERR_DuplicateShare
using NetShareAddFn = DWORD(WINAPI*)(LPWSTR server, DWORD level, LPBYTE buffer, LPDWORD parmErr);

// Loaded at the moment of sharing: a system without the network management library can still
// install, it only gets the failure message. Only the system folder is searched: a NetApi32.dll
// lying beside Stagehand.exe (a medium copied into Downloads) would otherwise run with the
// installer's administrator rights.
DWORD CallNetShareAdd(const std::wstring& shareName, const std::wstring& path) {
  HMODULE library = LoadLibraryExW(L"NetApi32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!library && GetLastError() == ERROR_INVALID_PARAMETER) {
    // Windows 7 without update KB2533623 knows no search flags: the full path of the system
    // folder's library is the same choice there.
    wchar_t system[MAX_PATH] = {};
    const UINT n = GetSystemDirectoryW(system, MAX_PATH);
    const std::wstring path = std::wstring(system, n < MAX_PATH ? n : 0) + L"\\NetApi32.dll";
    if (n > 0 && n < MAX_PATH) library = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  }
  if (!library) return GetLastError() ? GetLastError() : ERROR_MOD_NOT_FOUND;
  DWORD result = ERROR_PROC_NOT_FOUND;
  if (auto add = reinterpret_cast<NetShareAddFn>(
          reinterpret_cast<void*>(GetProcAddress(library, "NetShareAdd")))) {
    std::wstring name = shareName;
    std::wstring folder = path;
    SHARE_INFO_502 info{};
    info.shi502_netname = name.data();
    info.shi502_type = STYPE_DISKTREE;
    info.shi502_remark = nullptr;
    info.shi502_permissions = 0;
    info.shi502_max_uses = static_cast<DWORD>(-1);
    info.shi502_current_uses = 0;
    info.shi502_path = folder.data();
    info.shi502_passwd = nullptr;
    info.shi502_reserved = 0;
    info.shi502_security_descriptor = nullptr;
    DWORD parmErr = 0;
    result = add(nullptr, 502, reinterpret_cast<LPBYTE>(&info), &parmErr);
  }
  FreeLibrary(library);
  return result;
}

}  // namespace

std::wstring ShareNameOf(const std::wstring& holder) {
  return holder.empty() ? holder : holder.substr(0, holder.size() - 1);
}

bool ShareInstallFolder(const std::wstring& shareName, const std::wstring& path, setup::OperatorUi& ui) {
  const DWORD result = CallNetShareAdd(shareName, path);
  if (result == 0) {  // NERR_Success
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_FLUSH, nullptr, nullptr);
    return true;
  }
  if (result == kShareExists) return true;
  ui.Message(path + L"の共有設定に失敗しました。", L"Stagehand", MB_OK | MB_ICONSTOP);
  return false;
}

}  // namespace share
