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

namespace {

// One ReadFile call of at most 1 GiB; 0 with `failed` set when it fails.
std::size_t ReadHandle(HANDLE file, std::uint8_t* buffer, std::size_t size, bool& failed) {
  DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
  DWORD got = 0;
  if (!ReadFile(file, buffer, chunk, &got, nullptr)) {
    failed = true;
    return 0;
  }
  return got;
}

std::uint64_t BytesLeft(HANDLE file) {
  LARGE_INTEGER zero{}, here{}, size{};
  if (!SetFilePointerEx(file, zero, &here, FILE_CURRENT) || !GetFileSizeEx(file, &size) || here.QuadPart > size.QuadPart)
    return 0;
  return static_cast<std::uint64_t>(size.QuadPart - here.QuadPart);
}

}  // namespace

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

std::size_t WinFileSource::Read(std::uint8_t* buffer, std::size_t size) { return ReadHandle(file_, buffer, size, failed_); }

std::uint64_t WinFileSource::Available() { return BytesLeft(file_); }

std::size_t WinArchiveFile::Read(std::uint8_t* buffer, std::size_t size) { return ReadHandle(file_, buffer, size, failed_); }

std::uint64_t WinArchiveFile::Available() { return BytesLeft(file_); }

bool WinArchiveFile::Skip(std::uint64_t bytes) {
  LARGE_INTEGER by;
  by.QuadPart = static_cast<LONGLONG>(bytes);
  return SetFilePointerEx(file_, by, nullptr, FILE_CURRENT) != 0;
}

bool WinFileSource::Rewind() {
  LARGE_INTEGER zero{};
  return SetFilePointerEx(file_, zero, nullptr, FILE_BEGIN) != 0;
}

HANDLE OpenForReading(const std::wstring& path) {
  return CreateFileW(ExtendedPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

std::wstring TempNamePrefix() {
  wchar_t prefix[16];
  wsprintfW(prefix, L"LHTMP%08X-", GetCurrentProcessId());
  return prefix;
}

std::unique_ptr<TempFile> TempFile::Create(const std::wstring& folder, const wchar_t* extension) {
  std::wstring base = folder;
  if (!base.empty() && base.back() != L'\\') base += L'\\';
  base += TempNamePrefix();
  DWORD seed = GetTickCount();
  for (int attempt = 0; attempt < 200; ++attempt) {
    wchar_t suffix[8];
    wsprintfW(suffix, L"%04X", (seed + static_cast<DWORD>(attempt) * 7919u) & 0xFFFF);
    std::wstring path = base + suffix + extension;
    HANDLE handle = CreateFileW(ExtendedPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return std::unique_ptr<TempFile>(new TempFile(std::move(path), handle));
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return nullptr;
  }
  return nullptr;
}

TempFile::~TempFile() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  if (!keep_) DeleteFileW(ExtendedPath(path_).c_str());
}

HANDLE TempFile::Release() {
  HANDLE handle = handle_;
  handle_ = INVALID_HANDLE_VALUE;
  return handle;
}

bool ReplaceWith(const std::wstring& temp, const std::wstring& target) {
  return MoveFileExW(ExtendedPath(temp).c_str(), ExtendedPath(target).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace unlha
