#include "setup/commands/install_log.h"

#include <utility>

#include "common/error_text.h"
#include "common/text.h"

namespace installlog {
namespace {

constexpr wchar_t kLogName[] = L"Stagehand.log";
// Longest path the file layer opens; a longer log path fails as "path not found" (code 3).
constexpr std::size_t kMaxLogPath = 259;

// Disk-full codes of the system are the file layer's "write failed" (101).
int WriteErrorCode(DWORD error) {
  if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) return errtext::kDiskFull;
  return static_cast<int>(error);
}

bool Fail(int code, std::wstring& pendingMessage) {
  pendingMessage = errtext::LogErrorMessage(code);
  return false;
}

bool Open(HANDLE& handle, std::wstring& path, const std::wstring& installFolder, std::wstring& pendingMessage) {
  std::wstring newPath = installFolder + kLogName;
  if (newPath.size() > kMaxLogPath) return Fail(ERROR_PATH_NOT_FOUND, pendingMessage);
  // Shared for reading so an operator can look at the log while the run goes on.
  HANDLE h = CreateFileW(newPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Fail(static_cast<int>(GetLastError()), pendingMessage);
  // Opening a new log while one is open replaces it, as a second open of the same file would.
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  handle = h;
  path = std::move(newPath);
  return true;
}

bool WriteLine(HANDLE handle, const std::wstring& text, std::wstring& pendingMessage) {
  if (handle == INVALID_HANDLE_VALUE) return Fail(ERROR_INVALID_HANDLE, pendingMessage);
  std::string bytes = text::ToAnsi(text);
  bytes += "\r\n";
  DWORD written = 0;
  // Lines are short; one call writes the whole line or reports why it did not.
  if (!WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
    return Fail(WriteErrorCode(GetLastError()), pendingMessage);
  if (written != bytes.size()) return Fail(errtext::kDiskFull, pendingMessage);
  return true;
}

}  // namespace

LogFile::LogFile(LogFile&& other) noexcept
    : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)), path_(std::move(other.path_)) {}

LogFile& LogFile::operator=(LogFile&& other) noexcept {
  if (this != &other) {
    if (IsOpen()) CloseHandle(handle_);
    handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
    path_ = std::move(other.path_);
  }
  return *this;
}

LogFile::~LogFile() {
  if (IsOpen()) CloseHandle(handle_);
}

bool InstallLog(LogFile& log, int mode, const std::wstring& text, const std::wstring& installFolder,
                std::wstring& pendingMessage) {
  switch (mode) {
    case kLogOpen:
      return Open(log.handle_, log.path_, installFolder, pendingMessage);
    case kLogWrite:
      return WriteLine(log.handle_, text, pendingMessage);
    case kLogClose:
      if (!log.IsOpen()) return Fail(ERROR_INVALID_HANDLE, pendingMessage);
      if (!CloseHandle(log.handle_)) return Fail(static_cast<int>(GetLastError()), pendingMessage);
      log.handle_ = INVALID_HANDLE_VALUE;
      return true;
    default:
      return true;
  }
}

}  // namespace installlog
