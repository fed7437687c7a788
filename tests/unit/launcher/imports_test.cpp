// The libraries Doorman.exe and SWEEPER2.EXE bind at start-up, read from their import tables.
// Libraries loaded later come from the system folder only (SetDefaultDllDirectories in each
// program); these are loaded before any of our code runs, so each must be one that Windows takes
// from the system folder whatever lies beside the program: a known DLL, or the common controls
// through the program's manifest. A library outside this list (version.dll, uxtheme.dll,
// dwmapi.dll...) would be taken from beside the program on a medium copied into Downloads.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

std::wstring BuildPath(const char* hostPath) {
  const std::string rel = std::string(hostPath).substr(std::string(VARNEL_BINARY_DIR).size());
  std::wstring out = L"T:";
  for (char c : rel) out += (c == '/') ? L'\\' : static_cast<wchar_t>(c);
  return out;
}

std::vector<char> ReadAll(const std::wstring& path) {
  std::vector<char> bytes;
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return bytes;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(f, buffer, sizeof(buffer), &got, nullptr) && got > 0) bytes.insert(bytes.end(), buffer, buffer + got);
  CloseHandle(f);
  return bytes;
}

template <typename T>
bool ReadAt(const std::vector<char>& file, std::size_t offset, T& out) {
  if (offset > file.size() || file.size() - offset < sizeof(T)) return false;
  std::memcpy(&out, file.data() + offset, sizeof(T));
  return true;
}

// Upper-cased names of the import directory; "?" entries mark a table that could not be read.
std::set<std::string> ImportedLibraries(const std::vector<char>& file, bool& delayImports) {
  std::set<std::string> names;
  IMAGE_DOS_HEADER dos{};
  IMAGE_NT_HEADERS64 nt{};
  if (!ReadAt(file, 0, dos) || !ReadAt(file, static_cast<std::size_t>(dos.e_lfanew), nt)) return {"?"};
  const std::size_t sectionsAt = static_cast<std::size_t>(dos.e_lfanew) + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
                                 nt.FileHeader.SizeOfOptionalHeader;
  std::vector<IMAGE_SECTION_HEADER> sections(nt.FileHeader.NumberOfSections);
  for (std::size_t i = 0; i < sections.size(); ++i)
    if (!ReadAt(file, sectionsAt + i * sizeof(IMAGE_SECTION_HEADER), sections[i])) return {"?"};
  auto offsetOf = [&sections](DWORD rva) -> std::size_t {
    for (const auto& s : sections)
      if (rva >= s.VirtualAddress && rva < s.VirtualAddress + std::max(s.Misc.VirtualSize, s.SizeOfRawData))
        return rva - s.VirtualAddress + s.PointerToRawData;
    return static_cast<std::size_t>(-1);
  };
  delayImports = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT].Size != 0;
  const DWORD importRva = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
  for (std::size_t at = offsetOf(importRva);; at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
    IMAGE_IMPORT_DESCRIPTOR d{};
    if (!ReadAt(file, at, d)) return {"?"};
    if (d.Name == 0) break;
    std::string name;
    for (std::size_t p = offsetOf(d.Name); p < file.size() && file[p] != '\0'; ++p)
      name += static_cast<char>(toupper(static_cast<unsigned char>(file[p])));
    names.insert(name);
  }
  return names;
}

TEST(StartUpLibraries, OnlyThoseWindowsTakesFromTheSystemFolder) {
  const std::set<std::string> knownDlls = {"ADVAPI32.DLL", "COMDLG32.DLL", "GDI32.DLL",   "IMM32.DLL",
                                           "KERNEL32.DLL", "MSVCRT.DLL",   "OLE32.DLL",   "OLEAUT32.DLL",
                                           "PSAPI.DLL",    "RPCRT4.DLL",   "SHELL32.DLL", "SHLWAPI.DLL",
                                           "USER32.DLL",   "WS2_32.DLL"};
  struct Program {
    const char* path;
    bool commonControlsManifest;  // its manifest names Common-Controls 6, which comes from WinSxS
  } programs[] = {{DOORMAN_EXE, true}, {SWEEPER_EXE, false}};
  for (const auto& p : programs) {
    const std::vector<char> file = ReadAll(BuildPath(p.path));
    ASSERT_FALSE(file.empty()) << p.path;
    bool delayImports = true;
    const std::set<std::string> imports = ImportedLibraries(file, delayImports);
    EXPECT_FALSE(delayImports) << p.path;
    EXPECT_TRUE(imports.contains("KERNEL32.DLL")) << p.path;  // the table was read at all
    for (const auto& name : imports) {
      const bool allowed = knownDlls.contains(name) || (p.commonControlsManifest && name == "COMCTL32.DLL");
      EXPECT_TRUE(allowed) << p.path << " binds " << name << " at start-up";
    }
  }
}

}  // namespace
