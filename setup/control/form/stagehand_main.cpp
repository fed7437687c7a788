// Stagehand.exe: one installation per start, on the single GUI thread.
#include <windows.h>
#include <objbase.h>

#include <exception>

#include "setup/control/escaped_error.h"
#include "setup/control/form/stagehand_form.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // Libraries loaded from here on come from the system folder only: the program runs with
  // administrator rights from folders anyone may write to (a medium copied into Downloads).
  // UNLHA32.DLL beside the program is bound at load time and is already in.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  // The shell's folder dialogs need COM on this thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  int exitCode = 0;
  try {
    setup::SetupState state;
    stagehand::TForm1 form(state);
    form.Window().ShowForm();
    exitCode = winui::RunMessageLoop(form.Window());
  } catch (...) {
    // The form's handlers catch what escapes a step; this is what escapes building the form.
    escaped::ReportEscapedErrorWithoutForm(std::current_exception(), GetCommandLineW());
    exitCode = 1;
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return exitCode;
}
