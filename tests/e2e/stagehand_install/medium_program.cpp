// The sample medium's two product programs for the demo install: VMENU.EXE (only copied and
// linked) and POSTINST.EXE, which the install runs in the install folder. It makes WORK with a
// file in it, which the next commands remove, and leaves a line in POSTINST.LOG.
#include <windows.h>

#include <cstdio>

int main() {
  CreateDirectoryW(L"WORK", nullptr);
  if (FILE* f = _wfopen(L"WORK\\POSTINST.TMP", L"wb")) std::fclose(f);
  if (FILE* log = _wfopen(L"POSTINST.LOG", L"ab")) {
    std::fputs("POSTINST ran\r\n", log);
    std::fclose(log);
  }
  return 0;
}
