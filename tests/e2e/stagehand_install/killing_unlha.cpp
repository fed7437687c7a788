// A stand-in UNLHA32.DLL for one test only: adds do nothing and succeed; the convert writes the
// first bytes of its program and then ends the whole process, as a deployment system's time limit
// kills a run in the middle of a long backup.
#include <windows.h>

#include <string>
#include <vector>

namespace {

// Blank-separated arguments; a double-quoted stretch belongs to its argument.
std::vector<std::string> Split(const char* line) {
  std::vector<std::string> parts;
  std::string part;
  bool quoted = false, any = false;
  for (const char* p = line; *p; ++p) {
    if (*p == '"') {
      quoted = !quoted;
      any = true;
    } else if (*p == ' ' && !quoted) {
      if (any) parts.push_back(part);
      part.clear();
      any = false;
    } else {
      part.push_back(*p);
      any = true;
    }
  }
  if (any) parts.push_back(part);
  return parts;
}

}  // namespace

extern "C" __declspec(dllexport) int WINAPI Unlha(HWND, LPCSTR line, LPSTR, DWORD) {
  const std::vector<std::string> parts = Split(line ? line : "");
  if (parts.size() < 3 || parts[0] != "s") return 0;
  // s <switches...> <archive> <folder>: the program goes to <folder><archive base name>.EXE.
  std::string folder = parts.back();
  if (!folder.empty() && folder.back() != '\\') folder.push_back('\\');
  std::string name = parts[parts.size() - 2];
  name = name.substr(name.find_last_of('\\') + 1);
  name = name.substr(0, name.rfind('.'));
  HANDLE h = CreateFileA((folder + name + ".EXE").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(h, "MZ half", 7, &written, nullptr);
    CloseHandle(h);
  }
  TerminateProcess(GetCurrentProcess(), 9);
  return 0;
}
