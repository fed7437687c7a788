#include "setup/commands/program_hold.h"

#include <windows.h>

#include <optional>
#include <vector>

#include "common/held_folder.h"
#include "common/text.h"
#include "setup/commands/file_ops.h"

namespace programhold {
namespace {

bool IsFullPath(const std::wstring& path) {
  return (path.size() >= 3 && path[1] == L':' && path[2] == L'\\') || path.starts_with(L"\\\\");
}

std::wstring WithExtension(std::wstring path) {
  const std::size_t slash = path.find_last_of(L'\\');
  const std::size_t dot = path.find_last_of(L'.');
  if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) path += L".exe";
  return path;
}

bool IsFile(const std::wstring& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool SameText(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// Whole contents through the handle (rewound first); nothing when it cannot be read.
std::optional<std::vector<char>> ReadAll(HANDLE h) {
  LARGE_INTEGER zero{};
  if (!SetFilePointerEx(h, zero, nullptr, FILE_BEGIN)) return std::nullopt;
  std::vector<char> bytes;
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(h, buffer, sizeof buffer, &got, nullptr)) return std::nullopt;
    if (got == 0) return bytes;
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
}

bool SameBytes(HANDLE held, const std::wstring& source) {
  const treedelete::Handle in(CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!in) return false;
  const auto a = ReadAll(held);
  const auto b = ReadAll(in.get());
  return a && b && *a == *b;
}

// The program opened and checked. Its folder is not kept open: a handle that may delete it would
// keep the started program from opening it as its current folder.
struct Held {
  treedelete::Handle file;
};

std::optional<Held> Hold(const std::wstring& program, const std::wstring& copiedFrom) {
  std::wstring folderPath, name;
  if (!heldfolder::SplitPath(program, folderPath, name)) return std::nullopt;
  Held held;
  // What this run did not copy is trusted only in folders that no standard user owns.
  const auto folder = heldfolder::OpenFolder(folderPath, {.create = false, .trustedOwners = copiedFrom.empty()});
  if (!folder) return std::nullopt;
  // Shared for reading only: no write, no rename, no delete by anyone while we hold it.
  held.file = heldfolder::OpenExistingIn(*folder, name, GENERIC_READ | FILE_EXECUTE | READ_CONTROL, FILE_SHARE_READ);
  if (!held.file) return std::nullopt;
  if (copiedFrom.empty() ? !heldfolder::HasTrustedOwner(held.file.get()) : !SameBytes(held.file.get(), copiedFrom))
    return std::nullopt;
  return held;
}

// Created suspended; resumed only when the image the system loaded is the held file (a folder
// above it re-pointed since the check would give another).
// A batch file runs in the system's command processor, whose image is not the held file; the held
// script itself cannot change until it has ended.
bool IsScript(const std::wstring& program) {
  const std::size_t dot = program.find_last_of(L'.');
  if (dot == std::wstring::npos) return false;
  const std::wstring extension = text::UpperAscii(program.substr(dot));
  return extension == L".BAT" || extension == L".CMD";
}

HANDLE StartChecked(const std::wstring& commandLine, HANDLE heldFile, bool script) {
  const std::string ansi = text::ToAnsi(commandLine);
  std::vector<char> buffer(ansi.begin(), ansi.end());
  buffer.push_back('\0');
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  GetStartupInfoA(&startup);
  PROCESS_INFORMATION info{};
  if (!CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr,
                      nullptr, &startup, &info)) {
    return nullptr;
  }
  wchar_t image[MAX_PATH * 4] = {};
  DWORD size = ARRAYSIZE(image);
  const bool same = script || (QueryFullProcessImageNameW(info.hProcess, 0, image, &size) &&
                              SameText(std::wstring(image, size), treedelete::FinalPathOf(heldFile)));
  if (!same || ResumeThread(info.hThread) == static_cast<DWORD>(-1)) {
    TerminateProcess(info.hProcess, 1);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return nullptr;
  }
  CloseHandle(info.hThread);
  return info.hProcess;
}

}  // namespace

std::wstring ProgramOf(const std::wstring& commandLine) {
  std::size_t start = 0;
  while (start < commandLine.size() && commandLine[start] == L' ') ++start;
  if (start < commandLine.size() && commandLine[start] == L'"') {
    const std::size_t end = commandLine.find(L'"', start + 1);
    const std::wstring path = commandLine.substr(start + 1, end == std::wstring::npos ? end : end - start - 1);
    return IsFullPath(path) ? WithExtension(path) : std::wstring();
  }
  const std::wstring rest = commandLine.substr(start);
  if (!IsFullPath(rest)) return {};
  for (std::size_t blank = rest.find(L' '); blank != std::wstring::npos; blank = rest.find(L' ', blank + 1)) {
    const std::wstring candidate = WithExtension(rest.substr(0, blank));
    if (IsFile(candidate)) return candidate;
  }
  return WithExtension(rest);
}

bool RunHeld(const std::wstring& commandLine, const std::wstring& program, const std::wstring& copiedFrom,
             setup::OperatorUi& ui, std::wstring& pendingMessage) {
  const std::optional<Held> held = Hold(program, copiedFrom);
  HANDLE process = held ? StartChecked(commandLine, held->file.get(), IsScript(program)) : nullptr;
  if (process == nullptr) {
    pendingMessage = L"プログラム" + commandLine + L"を実行できません。";
    return false;
  }
  fileops::WaitForStarted(process, ui);
  return true;
}

}  // namespace programhold
