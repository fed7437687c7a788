#include "win_file_io.h"

#include <vector>

namespace unlha {

std::wstring FromAnsi(const std::string& text) {
  if (text.empty()) return {};
  int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

std::optional<std::string> ToAnsiExact(const std::wstring& text) {
  if (text.empty()) return std::string();
  BOOL usedDefault = FALSE;
  int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0,
                              nullptr, &usedDefault);
  if (n <= 0 || usedDefault) return std::nullopt;
  std::string ansi(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()), ansi.data(), n, nullptr,
                      &usedDefault);
  if (usedDefault) return std::nullopt;
  return ansi;
}

std::wstring ExtendedPath(const std::wstring& path) {
  if (path.rfind(L"\\\\?\\", 0) == 0) return path;
  DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
  full.resize(n);
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

bool WinArchiveOutput::Write(const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(file_, data, chunk, &written, nullptr) || written != chunk) return false;
    data += written;
    size -= written;
  }
  return true;
}

std::uint64_t WinArchiveOutput::Position() {
  LARGE_INTEGER zero{}, position{};
  SetFilePointerEx(file_, zero, &position, FILE_CURRENT);
  return static_cast<std::uint64_t>(position.QuadPart);
}

bool WinArchiveOutput::Seek(std::uint64_t position) {
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(position);
  return SetFilePointerEx(file_, to, nullptr, FILE_BEGIN) != 0;
}

bool WinArchiveOutput::TruncateHere() { return SetEndOfFile(file_) != 0; }

bool WinArchiveOutput::Close() {
  if (file_ == INVALID_HANDLE_VALUE) return true;
  bool ok = CloseHandle(file_) != 0;
  file_ = INVALID_HANDLE_VALUE;
  return ok;
}

WinFileSource::~WinFileSource() { CloseHandle(file_); }

std::size_t WinFileSource::Read(std::uint8_t* buffer, std::size_t size) {
  DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
  DWORD got = 0;
  if (!ReadFile(file_, buffer, chunk, &got, nullptr)) {
    failed_ = true;
    return 0;
  }
  return got;
}

bool WinFileSource::Rewind() {
  LARGE_INTEGER zero{};
  return SetFilePointerEx(file_, zero, nullptr, FILE_BEGIN) != 0;
}

HANDLE OpenForReading(const std::wstring& path) {
  return CreateFileW(ExtendedPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

std::optional<TempFile> CreateTempFile(const std::wstring& folder, const wchar_t* extension) {
  std::wstring base = folder;
  if (!base.empty() && base.back() != L'\\') base += L'\\';
  DWORD seed = GetTickCount() ^ (GetCurrentProcessId() << 12);
  for (int attempt = 0; attempt < 200; ++attempt) {
    wchar_t name[32];
    wsprintfW(name, L"LHTMP%04X%s", (seed + static_cast<DWORD>(attempt) * 7919u) & 0xFFFF, extension);
    TempFile temp{base + name, INVALID_HANDLE_VALUE};
    temp.handle = CreateFileW(ExtendedPath(temp.path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (temp.handle != INVALID_HANDLE_VALUE) return temp;
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return std::nullopt;
  }
  return std::nullopt;
}

bool ReplaceWith(const std::wstring& temp, const std::wstring& target) {
  return MoveFileExW(ExtendedPath(temp).c_str(), ExtendedPath(target).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace unlha
