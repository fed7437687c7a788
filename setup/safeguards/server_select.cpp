#include "setup/safeguards/server_select.h"

#include <windows.h>
#include <shlobj.h>

namespace serverselect {
namespace {

constexpr std::size_t kDisplayNameChars = 260;

// Frees through the shell's allocator what it or the dialog handed out.
struct ShellFree {
  IMalloc* malloc;
  void operator()(void* p) const {
    if (p) malloc->Free(p);
  }
};

}  // namespace

void SelectServer(std::wstring& serverName, setup::OperatorUi& ui) {
  serverName.clear();
  IMalloc* malloc = nullptr;
  if (SUCCEEDED(SHGetMalloc(&malloc)) && malloc) {
    const ShellFree free{malloc};
    auto* buffer = static_cast<wchar_t*>(malloc->Alloc(kDisplayNameChars * sizeof(wchar_t)));
    if (buffer) {
      buffer[0] = L'\0';
      HWND owner = static_cast<HWND>(ui.OwnerWindow());
      PIDLIST_ABSOLUTE network = nullptr;
      // A system that cannot name its Network folder still gets the dialog: rooted at the desktop
      // then, and computers-only browsing lets nothing but a computer be picked from there too.
      if (FAILED(SHGetSpecialFolderLocation(owner, CSIDL_NETWORK, &network))) network = nullptr;
      BROWSEINFOW info{};
      info.hwndOwner = owner;
      info.pidlRoot = network;
      info.pszDisplayName = buffer;
      info.lpszTitle = L"サーバの選択";
      info.ulFlags = BIF_BROWSEFORCOMPUTER;
      info.lpfn = nullptr;
      PIDLIST_ABSOLUTE picked = SHBrowseForFolderW(&info);
      // A cancelled dialog returns nothing; its buffer is not trusted then.
      if (picked && buffer[0] != L'\0') {
        buffer[kDisplayNameChars - 1] = L'\0';
        serverName = buffer;
      }
      free(picked);
      free(network);
      free(buffer);
    }
    malloc->Release();
  }
  ui.SetServerText(serverName);
}

}  // namespace serverselect
