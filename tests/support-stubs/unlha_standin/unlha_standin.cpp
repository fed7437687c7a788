#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "unlha_command.h"

namespace {

// One stand-in per test process; the test scripts it before each case.
struct Script {
  std::vector<int> results;
  std::vector<std::string> calls;
};
Script& TheScript() {
  static Script script;
  return script;
}

void AppendTo(const std::string& path, const std::string& bytes, DWORD disposition) {
  HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

std::string WithBackslash(std::string folder) {
  if (!folder.empty() && folder.back() != '\\') folder.push_back('\\');
  return folder;
}

// "C:\x\NAME.LZH" -> "NAME"
std::string BaseName(const std::string& archive) {
  std::string name = archive.substr(archive.find_last_of('\\') + 1);
  return name.substr(0, name.rfind('.'));
}

}  // namespace

extern "C" __declspec(dllexport) void __stdcall StandinScript(const char* results) {
  Script& s = TheScript();
  s = Script{};
  for (const char* p = results; p && *p;) {
    char* end = nullptr;
    const long value = std::strtol(p, &end, 10);
    if (end == p) break;
    s.results.push_back(static_cast<int>(value));
    p = *end == ',' ? end + 1 : end;
  }
}

extern "C" __declspec(dllexport) int __stdcall StandinCallCount() { return static_cast<int>(TheScript().calls.size()); }

extern "C" __declspec(dllexport) const char* __stdcall StandinCall(int index) {
  const auto& calls = TheScript().calls;
  return index >= 0 && static_cast<std::size_t>(index) < calls.size() ? calls[static_cast<std::size_t>(index)].c_str() : "";
}

extern "C" __declspec(dllexport) int WINAPI Unlha(HWND, LPCSTR line, LPSTR output, DWORD size) {
  Script& s = TheScript();
  const std::size_t n = s.calls.size();
  s.calls.emplace_back(line ? line : "");
  const int result = n < s.results.size() ? s.results[n] : 0;
  if (output && size) lstrcpynA(output, result ? "stand-in failure" : "", static_cast<int>(size));

  auto command = unlha::ParseCommand(s.calls.back());
  if (!command) return result;
  // Named as the archiver names its temporaries: process id and a serial, both in hex.
  char name[32] = {};
  std::snprintf(name, sizeof name, "LHTMP%08lX-%04X.LZH", static_cast<unsigned long>(GetCurrentProcessId()),
                static_cast<unsigned>(n + 1));
  const std::string leftover = WithBackslash(command->workFolder) + name;
  const bool add = command->kind == unlha::Command::Kind::kAdd;
  if (result != 0) AppendTo(leftover, "partial", CREATE_ALWAYS);
  if (add && result == 0) AppendTo(command->archive, s.calls.back() + "\n", OPEN_ALWAYS);
  if (!add) {
    const std::string exe = WithBackslash(command->folder) + BaseName(command->archive) + ".EXE";
    AppendTo(exe, result == 0 ? "MZ whole" : "MZ ha", CREATE_ALWAYS);
  }
  return result;
}
