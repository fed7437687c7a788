// The install log "Stagehand.log" in the install folder: one line per text handed to it, in the
// ANSI code page, each ending with CR LF; no time stamps or prefixes. Windows only.
#pragma once
#include <windows.h>

#include <string>

namespace installlog {

// The open log of one run. It stays open from the driver's open to its close; moving it moves the
// open file, destroying it closes the file.
class LogFile {
 public:
  LogFile() = default;
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;
  LogFile(LogFile&& other) noexcept;
  LogFile& operator=(LogFile&& other) noexcept;
  ~LogFile();

  bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
  const std::wstring& Path() const { return path_; }

 private:
  friend bool InstallLog(LogFile&, int, const std::wstring&, const std::wstring&, std::wstring&);
  friend bool DeleteLog(LogFile&);
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  std::wstring path_;
  std::wstring folderPath_;  // the folder the log was opened in
};

inline constexpr int kLogOpen = 1;
inline constexpr int kLogWrite = 2;
inline constexpr int kLogClose = 3;

// mode 1 (kLogOpen): create installFolder + "Stagehand.log" anew (installFolder ends with a
//   backslash; text is ignored). The folder is opened level by level from its drive's root (a link
//   at any level fails as "access denied", a missing level as "path not found"); the file is opened relative to it and
//   emptied only when it is a plain file of ours (a link, a second hard link or a file a standard
//   user owns fails as "access denied" and stays as it is); mode 2 (kLogWrite): write text as one line; mode 3 (kLogClose):
//   close the file (text ignored). Any other mode does nothing and succeeds.
// On failure returns false, leaves the log's state as it was (a failed write keeps the log open)
// and sets pendingMessage to "ログファイルエラー:" + the I/O error text.
bool InstallLog(LogFile& log, int mode, const std::wstring& text, const std::wstring& installFolder,
                std::wstring& pendingMessage);

// Deletes the closed log from the folder it was opened in, opened again the same way (a folder
// swapped for a link since then is not followed). True when it is gone.
bool DeleteLog(LogFile& log);

}  // namespace installlog
