// Links and drive letters that a test makes while it runs: a folder swapped for a link to another
// folder, and a drive letter more that leads into a folder (as subst makes one). Under Wine a
// program cannot make a link itself, so the host script make_links.sh (copied into the build tree)
// does it: Wine starts a host program it is given. On Windows the test makes a junction and a
// DOS device itself. Needs VARNEL_BINARY_DIR and LINKS_SCRIPT (the script's host path).
#pragma once
#include <windows.h>
#include <winioctl.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_files.h"

namespace hostlinks {

inline bool IsWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// The Windows path (on T:, the build tree) of a host path inside the build tree.
inline std::wstring BuildPath(const std::string& host) {
  std::wstring path = L"T:";
  for (char c : host.substr(std::string(VARNEL_BINARY_DIR).size())) path += (c == '/') ? L'\\' : static_cast<wchar_t>(c);
  return path;
}

// The host path of a path on D: (the build tree's drives/d).
inline std::string HostPathOnD(const std::wstring& path) {
  std::string host = std::string(VARNEL_BINARY_DIR) + "/drives/d";
  for (wchar_t c : path.substr(2)) host += (c == L'\\') ? '/' : static_cast<char>(c);
  return host;
}

inline bool WaitUntil(const auto& done) {
  for (int i = 0; i < 200; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

// Starts the host script; Wine gives no process to wait for, so the caller waits for the effect.
inline bool StartScript(const std::string& arguments) {
  const std::wstring script = BuildPath(LINKS_SCRIPT);
  std::string rest(" ");
  rest.append(VARNEL_BINARY_DIR).append("/drives/d ").append(arguments);
  std::wstring line = L"\"" + script + L"\"" + std::wstring(rest.begin(), rest.end());
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(script.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

inline bool IsLink(const std::wstring& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Makes folder a junction to target (a full path), on Windows.
inline bool MakeJunction(const std::wstring& folder, const std::wstring& target) {
  if (!CreateDirectoryW(folder.c_str(), nullptr)) return false;
  HANDLE h = CreateFileW(folder.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const std::wstring substitute = L"\\??\\" + target;
  const USHORT subBytes = static_cast<USHORT>(substitute.size() * sizeof(wchar_t));
  const USHORT printBytes = static_cast<USHORT>(target.size() * sizeof(wchar_t));
  // REPARSE_DATA_BUFFER for a mount point: tag, sizes, offsets, then both names NUL-terminated.
  std::vector<BYTE> buffer(8 + 8 + subBytes + 2 + printBytes + 2);
  auto put16 = [&](std::size_t at, USHORT v) { memcpy(buffer.data() + at, &v, 2); };
  const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  memcpy(buffer.data(), &tag, 4);
  put16(4, static_cast<USHORT>(buffer.size() - 8));
  put16(8, 0);
  put16(10, subBytes);
  put16(12, static_cast<USHORT>(subBytes + 2));
  put16(14, printBytes);
  memcpy(buffer.data() + 16, substitute.data(), subBytes);
  memcpy(buffer.data() + 16 + subBytes + 2, target.data(), printBytes);
  DWORD got = 0;
  const BOOL ok = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr,
                                  0, &got, nullptr);
  CloseHandle(h);
  return ok != FALSE;
}

// folder\name (on D:) becomes name.away, and a link to target (a folder on D:) takes its place.
inline bool SwapForLink(const std::wstring& folder, const std::wstring& name, const std::wstring& target) {
  const std::wstring path = folder + L"\\" + name;
  if (!IsWine()) return MoveFileW(path.c_str(), (path + L".away").c_str()) && MakeJunction(path, target);
  if (!StartScript("swap " + HostPathOnD(folder) + " " + std::string(name.begin(), name.end()) + " " +
                   HostPathOnD(target)))
    return false;
  return WaitUntil([&] { return IsLink(path); });
}

// A link folder\name (on D:) to target (a folder on D:).
inline bool MakeLink(const std::wstring& folder, const std::wstring& name, const std::wstring& target) {
  const std::wstring path = folder + L"\\" + name;
  if (!IsWine()) return MakeJunction(path, target);
  if (!StartScript("link " + HostPathOnD(folder) + " " + std::string(name.begin(), name.end()) + " " + HostPathOnD(target)))
    return false;
  return WaitUntil([&] { return IsLink(path); });
}

// Removes a folder on D: with everything in it, links included and never followed (under Wine a
// program of its own would delete what a link leads to).
inline void ClearFolder(const std::wstring& folder) {
  if (!IsWine()) {
    testfiles::RemoveTree(folder);
    return;
  }
  if (StartScript("clear " + HostPathOnD(folder)))
    WaitUntil([&] { return GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES; });
}

// Drive letter (e.g. L"W") leads to folder (on C:, a full path) while the object lives.
class ExtraDrive {
 public:
  ExtraDrive(const std::wstring& letter, const std::wstring& folder, const std::string& hostFolder) : letter_(letter) {
    if (!IsWine()) {
      made_ = DefineDosDeviceW(0, (letter_ + L":").c_str(), folder.c_str()) != FALSE;
      return;
    }
    made_ = StartScript("drive " + std::string(letter.begin(), letter.end()) + " " + hostFolder) &&
            WaitUntil([&] { return GetFileAttributesW((letter_ + L":\\").c_str()) != INVALID_FILE_ATTRIBUTES; });
  }
  ~ExtraDrive() {
    if (!IsWine()) {
      DefineDosDeviceW(DDD_REMOVE_DEFINITION, (letter_ + L":").c_str(), nullptr);
      return;
    }
    StartScript("drive " + std::string(letter_.begin(), letter_.end()) + " -");
    WaitUntil([&] { return GetFileAttributesW((letter_ + L":\\").c_str()) == INVALID_FILE_ATTRIBUTES; });
  }
  bool made() const { return made_; }

 private:
  std::wstring letter_;
  bool made_ = false;
};

}  // namespace hostlinks
