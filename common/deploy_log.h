// The deploy log of an unattended roll-out, and how the launcher tells the programs it starts that
// nobody is at the screen. Windows only.
//
// The launcher sets these environment values for every program it starts; an administrator may set
// them by hand to run Stagehand.exe alone unattended. The command lines stay as they are.
#pragma once
#include <string>

namespace deploylog {

// "1": nobody is at the screen; every box takes its default button and is written to the logs.
inline constexpr wchar_t kUnattendedVariable[] = L"VARNEL_UNATTENDED";
// Full path of the deploy log the started program appends to (empty or unset: none).
inline constexpr wchar_t kLogVariable[] = L"VARNEL_DEPLOY_LOG";

// "auto", "yes" or "no": whether a first install backs up (the launcher's /backup:).
inline constexpr wchar_t kBackupVariable[] = L"VARNEL_BACKUP";

// Stagehand.exe's exit code when it refused because the previous version (LASTVER=) is not
// installed. Its result code stays "01"; the exit code lets the launcher tell the refusal from an
// install that found this version already there.
inline constexpr int kEngineRefusedExitCode = 97;

// True when kUnattendedVariable is set to "1".
bool UnattendedFromEnvironment();
// The value of kLogVariable, or empty.
std::wstring LogPathFromEnvironment();

// %ProgramData%\Varnel\Logs: the default deploy log's folder.
std::wstring DefaultLogFolder();
// %ProgramData%\Varnel\Logs\Doorman.log: the launcher's default deploy log.
std::wstring DefaultLogPath();

// A log path as given to /log: or in kLogVariable: an absolute path ("X:\..." or "\\server\...")
// as it is, anything else below DefaultLogFolder().
std::wstring ResolveLogPath(const std::wstring& given);

// Appends bytes to the file at path (full), never through a link: the folders are opened level by
// level from the root, missing ones created for the system and the administrators only, each
// checked by the name its handle reports and for a trusted owner; the file is opened relative to
// its folder's handle and refused when it is a link or has a second hard link. On failure the
// level or file that failed and the system's code are given.
bool WriteChecked(const std::wstring& path, const std::string& bytes, std::wstring* failedAt, unsigned long* error);

// The line a setup engine writes when it made a backup archive, followed by the archive's full
// path, so that the deploy log names it.
inline constexpr wchar_t kBackupArchiveLine[] = L"退避ファイルを作成しました：";

// Appends lines "YYYY-MM-DD hh:mm:ss PID <process id> [program] text" in UTF-8 (a byte-order mark
// when the file is new, so Notepad of every Windows version reads it), CR LF, never truncating,
// through WriteChecked. Each line opens, writes and closes the file, so the launcher and the
// program it waits for can both write, and the process id tells two runs' lines apart.
// A log that cannot be written is not an error of the install: the lines go to the default log
// instead, after a line naming the path that failed; when that fails too Append returns false and
// the caller goes on.
class DeployLog {
 public:
  DeployLog() = default;
  DeployLog(std::wstring path, std::wstring program);
  bool Enabled() const { return !path_.empty(); }
  // The path asked for (a relative one resolved), and the one written to (the default log after a
  // failure).
  const std::wstring& Path() const { return path_; }
  std::wstring EffectivePath() const;
  // Each line of a text with several lines gets its own prefix.
  bool Append(const std::wstring& text) const;

 private:
  std::wstring path_;
  std::wstring program_;
  mutable bool fallenBack_ = false;
};

}  // namespace deploylog
