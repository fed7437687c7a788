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

// %ProgramData%\Varnel\Logs\Doorman.log: the launcher's default deploy log.
std::wstring DefaultLogPath();

// Appends lines "YYYY-MM-DD hh:mm:ss [program] text" in UTF-8 (a byte-order mark when the file is
// new, so Notepad of every Windows version reads it), CR LF, never truncating. Each line opens,
// writes and closes the file, so the launcher and the program it waits for can both write.
// A log that cannot be written is not an error of the install: Append returns false and the
// caller goes on.
class DeployLog {
 public:
  DeployLog() = default;
  DeployLog(std::wstring path, std::wstring program);
  bool Enabled() const { return !path_.empty(); }
  const std::wstring& Path() const { return path_; }
  // Each line of a text with several lines gets its own prefix.
  bool Append(const std::wstring& text) const;

 private:
  std::wstring path_;
  std::wstring program_;
};

}  // namespace deploylog
