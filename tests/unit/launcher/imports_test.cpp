// The libraries and functions every program we ship binds at start-up, read from their import
// tables (Doorman.exe, SWEEPER2.EXE, Stagehand.exe, UNLHA32.DLL, the self-extractor's stub and
// lstcheck.exe).
//
// Libraries loaded later come from the system folder only (SetDefaultDllDirectories in each
// program); these are loaded before any of our code runs, so each must be one that Windows takes
// from the system folder whatever lies beside the program: a known DLL, or the common controls
// through the program's manifest. A library outside this list (version.dll, uxtheme.dll,
// dwmapi.dll...) would be taken from beside the program on a medium copied into Downloads.
//
// And nothing bound at start-up may be missing on the oldest Windows the manifests declare,
// Windows 7 without updates: a function it lacks stops the program before its first line runs.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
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

struct Imports {
  bool readable = true;
  bool delayImports = false;
  std::map<std::string, std::set<std::string>> functions;  // upper-cased library -> names
};

// The import directory: each library (upper-cased) with the functions imported by name.
Imports ReadImports(const std::vector<char>& file) {
  const Imports unreadable{false, false, {}};
  Imports out;
  IMAGE_DOS_HEADER dos{};
  IMAGE_NT_HEADERS64 nt{};
  if (!ReadAt(file, 0, dos) || !ReadAt(file, static_cast<std::size_t>(dos.e_lfanew), nt)) return unreadable;
  const std::size_t sectionsAt = static_cast<std::size_t>(dos.e_lfanew) + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
                                 nt.FileHeader.SizeOfOptionalHeader;
  std::vector<IMAGE_SECTION_HEADER> sections(nt.FileHeader.NumberOfSections);
  for (std::size_t i = 0; i < sections.size(); ++i)
    if (!ReadAt(file, sectionsAt + i * sizeof(IMAGE_SECTION_HEADER), sections[i])) return unreadable;
  auto offsetOf = [&sections](ULONGLONG rva) -> std::size_t {
    for (const auto& s : sections)
      if (rva >= s.VirtualAddress && rva < s.VirtualAddress + std::max(s.Misc.VirtualSize, s.SizeOfRawData))
        return static_cast<std::size_t>(rva - s.VirtualAddress + s.PointerToRawData);
    return static_cast<std::size_t>(-1);
  };
  auto textAt = [&file](std::size_t p) {
    std::string text;
    for (; p < file.size() && file[p] != '\0'; ++p) text += file[p];
    return text;
  };
  out.delayImports = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT].Size != 0;
  const DWORD importRva = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
  for (std::size_t at = offsetOf(importRva);; at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
    IMAGE_IMPORT_DESCRIPTOR d{};
    if (!ReadAt(file, at, d)) return unreadable;
    if (d.Name == 0) break;
    std::string name = textAt(offsetOf(d.Name));
    for (char& c : name) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    auto& functions = out.functions[name];
    const DWORD thunks = d.OriginalFirstThunk ? d.OriginalFirstThunk : d.FirstThunk;
    for (std::size_t t = offsetOf(thunks);; t += sizeof(ULONGLONG)) {
      ULONGLONG entry = 0;
      if (!ReadAt(file, t, entry)) return unreadable;
      if (entry == 0) break;
      if (entry & IMAGE_ORDINAL_FLAG64) continue;  // by number: nothing to judge by name
      functions.insert(textAt(offsetOf(entry) + sizeof(WORD)));
    }
  }
  return out;
}

// Functions that Windows 7 without updates does not have, though the headers for Windows 7 declare
// some of them (they came with update KB2533623) or a newer target would: the search-path
// functions, and what Windows 8 and later brought. The C runtime of Windows 10 (ucrtbase and the
// api-ms-win-* sets) is refused through the library list.
const std::set<std::string> kNewerThanWindows7 = {
    "SetDefaultDllDirectories", "AddDllDirectory", "RemoveDllDirectory",
    "CreateFile2", "CopyFile2", "GetSystemTimePreciseAsFileTime", "GetOverlappedResultEx",
    "WaitOnAddress", "WakeByAddressSingle", "WakeByAddressAll", "PrefetchVirtualMemory",
    "InitializeSynchronizationBarrier", "EnterSynchronizationBarrier", "DeleteSynchronizationBarrier",
    "SetThreadDescription", "GetThreadDescription", "GetCurrentPackageFullName", "GetCurrentPackageId",
    "GetProcessMitigationPolicy", "SetProcessMitigationPolicy", "GetFirmwareType", "GetTempPath2W", "GetTempPath2A",
    "VirtualAlloc2", "MapViewOfFile3", "CreateFileMapping2", "GetDpiForWindow", "GetDpiForSystem",
    "SetProcessDpiAwarenessContext", "SetThreadDpiAwarenessContext", "GetSystemMetricsForDpi",
    "SystemParametersInfoForDpi", "AdjustWindowRectExForDpi", "EnableNonClientDpiScaling",
    "SetProcessDpiAwareness", "GetDpiForMonitor", "GetPointerType", "GetPointerInfo", "EnableMouseInPointer",
    "PathCchCombine", "PathCchCombineEx", "PathCchAppend", "PathCchAppendEx", "PathCchCanonicalize",
    "PathCchCanonicalizeEx", "PathAllocCombine", "PathAllocCanonicalize", "CreateRemoteThreadEx2",
};

TEST(StartUpLibraries, OnlyThoseWindowsTakesFromTheSystemFolderAndWindows7Has) {
  // NTDLL.DLL is in no known-DLL list because the system maps it into every process before any
  // search runs: it cannot come from beside the program either.
  const std::set<std::string> knownDlls = {"ADVAPI32.DLL", "COMDLG32.DLL", "GDI32.DLL",   "IMM32.DLL",
                                           "KERNEL32.DLL", "MSVCRT.DLL",   "NTDLL.DLL",   "OLE32.DLL",
                                           "OLEAUT32.DLL", "PSAPI.DLL",    "RPCRT4.DLL",  "SHELL32.DLL",
                                           "SHLWAPI.DLL",  "USER32.DLL",   "WS2_32.DLL"};
  struct Program {
    const char* path;
    bool commonControlsManifest;  // its manifest names Common-Controls 6, which comes from WinSxS
    const char* ownLibrary;       // our own library it binds from beside itself, or empty
  } programs[] = {
      {DOORMAN_EXE, true, ""},   {SWEEPER_EXE, false, ""}, {STAGEHAND_EXE, true, "UNLHA32.DLL"},
      {UNLHA32_DLL, false, ""},  {SFX_STUB_EXE, false, ""}, {LSTCHECK_EXE, false, ""},
  };
  for (const auto& p : programs) {
    const std::vector<char> file = ReadAll(BuildPath(p.path));
    ASSERT_FALSE(file.empty()) << p.path;
    const Imports imports = ReadImports(file);
    ASSERT_TRUE(imports.readable) << p.path;
    EXPECT_FALSE(imports.delayImports) << p.path;
    ASSERT_TRUE(imports.functions.contains("KERNEL32.DLL")) << p.path;  // the table was read at all
    EXPECT_TRUE(imports.functions.at("KERNEL32.DLL").contains("GetLastError")) << p.path << ": no names read";
    for (const auto& [library, functions] : imports.functions) {
      const bool allowed = knownDlls.contains(library) || (p.commonControlsManifest && library == "COMCTL32.DLL") ||
                           library == p.ownLibrary;
      EXPECT_TRUE(allowed) << p.path << " binds " << library << " at start-up";
      for (const auto& function : functions) {
        EXPECT_FALSE(kNewerThanWindows7.contains(function))
            << p.path << " binds " << library << "!" << function << ", which Windows 7 lacks";
      }
    }
  }
}

}  // namespace
