#include "unlha_fixture.h"

#include <cstdio>
#include <cstring>
#include "tests/support/test_files.h"

namespace unlhatest {

std::wstring Beside(const wchar_t* name) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path = self;
  return path.substr(0, path.find_last_of(L'\\') + 1) + name;
}

namespace {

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
  testfiles::WriteBytes(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<Bytes> ReadBytes(const std::wstring& path) {
  const std::optional<std::string> bytes = testfiles::FileContents(path);
  if (!bytes) return std::nullopt;
  return Bytes(bytes->begin(), bytes->end());
}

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

std::wstring StubPath() { return Beside(L"lzhsfx.exe"); }

}  // namespace unlhatest
