#include "unlha_fixture.h"

#include <cstdio>
#include <cstring>
#include "tests/support/test_files.h"

namespace unlhatest {

namespace {
std::wstring Beside(const wchar_t* name) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path = self;
  return path.substr(0, path.find_last_of(L'\\') + 1) + name;
}

using testfiles::RemoveTree;
}  // namespace

int CallUnlha(const std::wstring& commandLine, std::string* output) {
  static HMODULE dll = LoadLibraryW(Beside(L"UNLHA32.DLL").c_str());
  using UnlhaFn = int(WINAPI*)(HWND, LPCSTR, LPSTR, DWORD);
  auto unlha = reinterpret_cast<UnlhaFn>(reinterpret_cast<void*>(GetProcAddress(dll, "Unlha")));
  if (!unlha) return -1;
  int n = WideCharToMultiByte(CP_ACP, 0, commandLine.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string ansi(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, commandLine.c_str(), -1, ansi.data(), n, nullptr, nullptr);
  char buffer[1024];
  std::memset(buffer, 'X', sizeof buffer);
  int result = unlha(nullptr, ansi.c_str(), buffer, sizeof buffer);
  if (output) *output = std::string(buffer, strnlen(buffer, sizeof buffer));
  return result;
}

Sandbox::Sandbox() {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  path_ = std::wstring(temp) + L"unlhatest" + std::to_wstring(GetCurrentProcessId()) + L"_" +
          std::to_wstring(GetTickCount()) + L"\\";
  CreateDirectoryW(path_.c_str(), nullptr);
}

Sandbox::~Sandbox() { RemoveTree(path_); }

void WriteBytes(const std::wstring& path, const Bytes& bytes) {
  for (std::size_t i = 3; i < path.size(); ++i)
    if (path[i] == L'\\') CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  if (!bytes.empty()) WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

std::optional<Bytes> ReadBytes(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  Bytes bytes;
  unsigned char chunk[65536];
  DWORD got = 0;
  bool ok = true;
  while ((ok = ReadFile(file, chunk, sizeof chunk, &got, nullptr) != 0) && got > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  CloseHandle(file);
  if (!ok) return std::nullopt;
  return bytes;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::vector<std::wstring> FilesIn(const std::wstring& folder, const std::wstring& pattern) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + pattern).c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(data.cFileName);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return names;
}

Bytes Pseudorandom(std::size_t size, unsigned seed) {
  Bytes bytes(size);
  unsigned x = seed * 2654435761u + 1;
  for (auto& b : bytes) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    b = static_cast<unsigned char>(x);
  }
  return bytes;
}

Bytes Text(std::size_t lines) {
  Bytes bytes;
  for (std::size_t i = 0; i < lines; ++i) {
    char line[64];
    int n = std::snprintf(line, sizeof line, "record %zu;value=%zu\r\n", i, i * 37 % 1001);
    bytes.insert(bytes.end(), line, line + n);
  }
  return bytes;
}

int RunProgram(const std::wstring& program, const std::wstring& arguments, DWORD boundMs) {
  std::wstring line = L"\"" + program + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return -1;
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(process.hProcess, boundMs) == WAIT_OBJECT_0) {
    GetExitCodeProcess(process.hProcess, &code);
  } else {
    TerminateProcess(process.hProcess, 99);
    WaitForSingleObject(process.hProcess, 10000);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

std::wstring StubPath() { return Beside(L"lzhsfx.exe"); }

}  // namespace unlhatest
