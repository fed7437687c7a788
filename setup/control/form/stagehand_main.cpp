// Stagehand.exe: one installation per start, on the single GUI thread.
#include <windows.h>
#include <objbase.h>

#include "setup/control/form/stagehand_form.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // The shell's folder dialogs need COM on this thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  int exitCode = 0;
  {
    setup::SetupState state;
    stagehand::TForm1 form(state);
    form.Window().ShowForm();
    exitCode = winui::RunMessageLoop(form.Window());
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return exitCode;
}
