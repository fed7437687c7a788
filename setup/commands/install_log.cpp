#include "setup/commands/install_log.h"

#include <optional>
#include <utility>

#include "common/held_folder.h"
#include "common/error_text.h"
#include "common/text.h"

namespace installlog {
namespace {

constexpr wchar_t kLogName[] = L"Stagehand.log";
// Longest path the file layer opens; a longer log path fails as "path not found" (code 3).
constexpr std::size_t kMaxLogPath = 259;

// A link, a second hard link or a handle that reports another name (held_folder.h).
constexpr DWORD kLinkEncountered = 4395;

// The handle out of its holder, for the log's own bookkeeping.
HANDLE DuplicateOwn(treedelete::Handle& h) {
  HANDLE out = INVALID_HANDLE_VALUE;
  if (!DuplicateHandle(GetCurrentProcess(), h.get(), GetCurrentProcess(), &out, 0, FALSE, DUPLICATE_SAME_ACCESS))
    out = INVALID_HANDLE_VALUE;
  h.Close();
  return out;
}

// Disk-full codes of the system are the file layer's "write failed" (101).
int WriteErrorCode(DWORD error) {
  if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) return errtext::kDiskFull;
  return static_cast<int>(error);
}

bool Fail(int code, std::wstring& pendingMessage) {
  pendingMessage = errtext::LogErrorMessage(code);
  return false;
}

bool Open(HANDLE& handle, std::wstring& path, std::wstring& folder, const std::wstring& installFolder,
          std::wstring& pendingMessage) {
  std::wstring newPath = installFolder + kLogName;
  if (newPath.size() > kMaxLogPath) return Fail(ERROR_PATH_NOT_FOUND, pendingMessage);
  // The install folder may be one that users can write to (made by an older version, or kept
  // writable): the log is created relative to the folder opened here and never through a link.
  // The install folder is a plain prefix: "C:\\APP\\pre" puts the log into C:\\APP.
  std::wstring folderPath, name;
  if (!heldfolder::SplitPath(newPath, folderPath, name)) return Fail(ERROR_PATH_NOT_FOUND, pendingMessage);
  heldfolder::Failure failure;
  std::optional<treedelete::Opened> held = heldfolder::OpenFolder(folderPath, {}, &failure);
  if (!held) {
    return Fail(failure.error == ERROR_PATH_NOT_FOUND || failure.error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND
                                                                                              : ERROR_ACCESS_DENIED,
                pendingMessage);
  }
  DWORD error = 0;
  treedelete::Handle file = heldfolder::OpenFileIn(*held, name, heldfolder::FileMode::Append, &error);
  if (!file) return Fail(error == kLinkEncountered ? ERROR_ACCESS_DENIED : static_cast<int>(error), pendingMessage);
  // A log that a standard user put there first is not ours to empty.
  if (!heldfolder::HasTrustedOwner(file.get())) return Fail(ERROR_ACCESS_DENIED, pendingMessage);
  file.Close();
  file = heldfolder::OpenFileIn(*held, name, heldfolder::FileMode::Replace, &error);
  if (!file) return Fail(error == kLinkEncountered ? ERROR_ACCESS_DENIED : static_cast<int>(error), pendingMessage);
  // Opening a new log while one is open replaces it, as a second open of the same file would.
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  handle = DuplicateOwn(file);
  path = std::move(newPath);
  // The folder is not kept open: a handle that may delete it would keep others (a program started
  // in it, SetCurrentDirectory) from opening it without sharing deletion.
  folder = folderPath;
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
    : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)),
      path_(std::move(other.path_)),
      folderPath_(std::move(other.folderPath_)) {}

LogFile& LogFile::operator=(LogFile&& other) noexcept {
  if (this != &other) {
    if (IsOpen()) CloseHandle(handle_);
    handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
    path_ = std::move(other.path_);
    folderPath_ = std::move(other.folderPath_);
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
      return Open(log.handle_, log.path_, log.folderPath_, installFolder, pendingMessage);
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

namespace installlog {

bool DeleteLog(LogFile& log) {
  if (log.IsOpen() || log.folderPath_.empty()) return false;
  std::optional<treedelete::Opened> folder = heldfolder::OpenFolder(log.folderPath_, {});
  if (!folder) return false;
  std::wstring folderPath, name;
  if (!heldfolder::SplitPath(log.path_, folderPath, name)) return false;
  std::optional<treedelete::Opened> file = treedelete::OpenChild(*folder, name);
  if (!file || !file->IsFile()) return false;
  return treedelete::DeleteOpened(*file);
}

}  // namespace installlog
