// Doorman.exe: the launcher the operator starts from the install medium.
#include <windows.h>

#include <exception>

#include "launcher/flows.h"
#include "launcher/form.h"

namespace {

// Libraries loaded after start-up come from the system folder only, never from beside the
// program (a medium copied into Downloads may hold a planted DLL). Looked up at run time: Windows
// 7 has the call only with its update KB2533623.
void LoadSystemLibrariesFromSystemFolder() {
  using SetDirectories = BOOL(WINAPI*)(DWORD);
  const auto call = reinterpret_cast<SetDirectories>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
  if (call) call(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  LoadSystemLibrariesFromSystemFolder();
  try {
    launcher::DoormanForm form;
    return form.Run();
  } catch (...) {
    // Nothing may end the launcher without a word; the form may be gone, so the box has no owner.
    MessageBoxW(nullptr, launcher::UnexpectedErrorMessage(std::current_exception()).c_str(), launcher::kCaption,
                MB_OK | MB_ICONERROR);
    return 1;
  }
}
