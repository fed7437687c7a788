// Doorman.exe: the launcher the operator starts from the install medium.
#include <windows.h>

#include "launcher/form.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  launcher::DoormanForm form;
  return form.Run();
}
