#include "setup/control/install_driver.h"

#include <windows.h>

#include <exception>
#include <functional>

#include "common/error_text.h"
#include "common/held_folder.h"
#include "common/scrambler.h"
#include "common/text.h"
#include "setup/commands/install_log.h"
#include "setup/commands/interpreter.h"
#include "setup/commands/runtime_prep.h"
#include "setup/control/escaped_error.h"
#include "setup/control/share.h"
#include "setup/control/version_record.h"
#include "setup/safeguards/folder_search.h"
#include "setup/safeguards/preflight.h"

namespace setup {

namespace {

constexpr wchar_t kCaption[] = L"Stagehand";
constexpr unsigned kStop = MB_OK | MB_ICONSTOP;
constexpr std::size_t kSystemTextChars = 256;
constexpr DWORD kFolderChars = 256;
constexpr DWORD kProgramPathRoom = 100;  // 99 characters and the terminator
constexpr int kBackupFolderMissing = 99;

std::wstring WithoutSlash(std::wstring s) {
  if (!s.empty() && s.back() == L'\\') s.pop_back();
  return s;
}

std::wstring WithSlash(std::wstring s) {
  if (s.empty() || s.back() != L'\\') s += L'\\';
  return s;
}

// The drive part of a path: "C:" for a drive letter, "\\server\share" for a network path, empty
// for anything else (a relative path has no drive).
std::wstring DriveOf(const std::wstring& path) {
  if (path.size() >= 2 && path[1] == L':') return path.substr(0, 2);
  if (path.size() > 2 && path[0] == L'\\' && path[1] == L'\\') {
    const std::size_t server = path.find(L'\\', 2);
    if (server == std::wstring::npos || server == 2) return {};
    const std::size_t share = path.find(L'\\', server + 1);
    if (share == server + 1) return {};
    return path.substr(0, share);
  }
  return {};
}

bool FolderExists(const std::wstring& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Characters from pos (0-based), fewer at the end; never throws on a short text.
std::wstring Mid(const std::wstring& s, std::size_t pos, std::size_t count) {
  return pos < s.size() ? s.substr(pos, count) : std::wstring();
}

std::wstring SystemFolder(UINT (*query)(LPWSTR, UINT)) {
  wchar_t buffer[kFolderChars + 1] = {};
  const UINT n = query(buffer, kFolderChars + 1);
  return n == 0 || n > kFolderChars ? std::wstring() : std::wstring(buffer, n);
}

UINT SystemDirectory(LPWSTR b, UINT n) { return GetSystemDirectoryW(b, n); }
UINT WindowsDirectory(LPWSTR b, UINT n) { return GetWindowsDirectoryW(b, n); }

// Each folder level of path below its drive root that is missing is created, the drive root
// first; with security, a level made gets that descriptor. Returns the first level that could not
// be created (with its backslash), or empty. A path without a drive has no root to start from and
// fails at once, so nothing is created relative to the current folder.
std::wstring CreateLevels(const std::wstring& path, SECURITY_ATTRIBUTES* security = nullptr) {
  const std::wstring drive = DriveOf(path);
  if (drive.empty()) return path;
  if (!FolderExists(drive + L"\\")) return drive + L"\\";
  for (std::size_t at = path.find(L'\\', drive.size() + 1); at != std::wstring::npos;
       at = path.find(L'\\', at + 1)) {
    const std::wstring level = path.substr(0, at + 1);
    if (!FolderExists(level) && !CreateDirectoryW(level.c_str(), security)) return level;
  }
  return {};
}

class Driver {
 public:
  Driver(SetupState& state, OperatorUi& ui, const BackupStep& backup)
      : s_(state), ui_(ui), backup_(backup), list_(state.list), folders_(state.folders), macros_(state.macros) {}

  void Run();

 private:
  bool PrepareMacros();
  bool ChecksAndGate();
  bool Backup();
  bool DataFolder();
  bool InstallFolder();
  bool StartLog();
  void Succeeded();
  void Failed(DWORD lastError);

  void Stop(const std::wstring& text) { ui_.Message(text, kCaption, kStop); }
  // Several refusals put the selection panel back; the form closes right after anyway.
  void Refuse(const std::wstring& text) {
    ui_.HideStatus();
    Stop(text);
    ui_.ShowSelectionPanel(true);
  }
  bool Log(const std::wstring& line) {
    return installlog::InstallLog(log_, installlog::kLogWrite, line, folders_.install, s_.pendingMessage);
  }
  std::wstring FailureText() const { return s_.setupTitle + L"のセットアップに失敗しました。"; }

  SetupState& s_;
  OperatorUi& ui_;
  const BackupStep& backup_;
  SetupList& list_;
  RunFolders& folders_;
  MacroTable& macros_;
  installlog::LogFile log_;
};

// The path macros of the start of the run; "$M" only with a [PYXE] section.
bool Driver::PrepareMacros() {
  auto& v = macros_.values;
  v[kDP] = WithoutSlash(folders_.source);
  v[kD] = DriveOf(folders_.source);
  v[kID] = DriveOf(folders_.install);
  v[kI] = WithoutSlash(folders_.install);
  v[kWS] = WithoutSlash(SystemFolder(SystemDirectory));
  v[kW] = WithoutSlash(SystemFolder(WindowsDirectory));

  if (list_.pyxeSection) {
    // A bare file name: the profile functions look for it in the Windows folder.
    const std::wstring file = std::wstring(list_.runtimeFlag ? L"WpyxeRun" : L"Wpyxe") + L".ini";
    wchar_t buffer[kProgramPathRoom] = {};
    const DWORD n = GetPrivateProfileStringW(L"PYXEV6", L"ProgramPath", L"", buffer, kProgramPathRoom, file.c_str());
    const std::wstring programPath(buffer, n);
    if (programPath.empty()) {
      s_.pendingMessage = L"ＰＹＸＥのパスを取得出来ません。" + file;
      ui_.HideStatus();
      Stop(s_.pendingMessage);
      return false;
    }
    macros_.names[kM] = L"$M";
    v[kM] = WithoutSlash(programPath);
    folders_.pyxeFolder = WithSlash(programPath);
  }

  if (folders_.serverName.empty()) folders_.serverName = ui_.ServerText();
  v[kN] = L"\\\\" + folders_.serverName;
  return true;
}

// Pre-flight checks, then the installed version against LASTVER and VER. Nothing has been
// changed on disk when any of these refuses.
bool Driver::ChecksAndGate() {
  if (!preflight::RunPreflightChecks(list_.commands, folders_.install, ui_, s_.pendingMessage)) {
    Refuse(s_.pendingMessage);
    return false;
  }
  // Read through the install folder opened level by level: a link there tells nothing.
  const std::wstring installed = versionrecord::ReadVersionRecord(folders_.install, list_.verSec, L"ver");
  if (!list_.lastVer.empty() && text::CompareOrdinal(list_.lastVer, installed) > 0) {
    ui_.HideStatus();
    Stop(L"前回のバージョンがインストールされていません。インストールを中止します。");
    s_.resultCode = L"01";
    s_.versionRefused = true;
    ui_.ShowSelectionPanel(true);
    return false;
  }
  if (!list_.ver.empty() && text::CompareOrdinal(list_.ver, installed) <= 0) {
    const std::wstring date = versionrecord::ReadVersionRecord(folders_.install, list_.verSec, L"date");
    const std::wstring question = installed + L"は" + Mid(date, 0, 4) + L"年" + Mid(date, 4, 2) + L"月" +
                                  Mid(date, 6, 2) + L"日にインストール済みです。インストールを実行しますか？";
    if (ui_.Message(question, kCaption, MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2) != IDOK) {
      s_.resultCode = L"01";
      ui_.ShowSelectionPanel(true);
      return false;
    }
  }
  return true;
}

bool Driver::Backup() {
  ui_.HideStatus();
  if (!ui_.BackupTicked()) return true;
  if (ui_.BackupFolderText().empty()) {
    Refuse(L"退避先を指定してください。");
    return false;
  }
  int result = 10;
  if (backup_) {
    result = backup_();
  } else {
    // No data backup is connected to this driver: saying so beats installing over unsaved data.
    Stop(L"退避処理に失敗しました。");
  }
  if (result <= 0) return true;
  if (result != kBackupFolderMissing) ui_.ShowSelectionPanel(true);
  return false;
}

// The first drive of the list that has VORNICK_SYS holds the data folder; otherwise it is
// created on the install drive.
bool Driver::DataFolder() {
  folders_.dataFolder = macros_.values[kID] + L"\\VORNICK_SYS";
  ui_.ShowStatus(kStatusFindFile, L"VORNICK_SYS （検索）");
  for (const std::wstring& root : ui_.DriveItems()) {
    // A VORNICK_SYS that is a link, or that a standard user made, is passed over.
    if (FolderExists(root + L"VORNICK_SYS") && foldersearch::IsTrustedFolder(root + L"VORNICK_SYS")) {
      folders_.dataFolder = root + L"VORNICK_SYS";
      break;
    }
  }
  if (!FolderExists(folders_.dataFolder)) {
    if (!CreateLevels(folders_.dataFolder + L"\\").empty()) {
      ui_.HideStatus();
      Stop(folders_.dataFolder + L"の作成に失敗しました。");
      return false;
    }
  }
  macros_.values[kTS] = folders_.dataFolder;
  folders_.settingsFile = folders_.dataFolder + L"\\Varnel.ini";
  macros_.values[kKL] = scrambler::LookupCurrentEntry(folders_.settingsFile, L"Button1");
  macros_.values[kCH] = scrambler::LookupCurrentEntry(folders_.settingsFile, L"Button7");
  return true;
}

// Level by level from the drive root; the text after the last backslash is not a folder.
bool Driver::InstallFolder() {
  ui_.ShowStatus(kStatusFindFolder, folders_.install + L" （検索）");
  // Made for SYSTEM and the Administrators, readable by users: the programs the engine runs and
  // the records it trusts live here. The client writes in the data folder, which stays as the
  // drive gives it.
  heldfolder::ProtectedSecurity security;
  const std::wstring failed = CreateLevels(folders_.install, security.get());
  if (failed.empty()) return true;
  s_.pendingMessage = L"ホルダ" + failed + L"を作成できません。";
  Refuse(s_.pendingMessage);
  return false;
}

bool Driver::StartLog() {
  const bool opened =
      installlog::InstallLog(log_, installlog::kLogOpen, L"", folders_.install, s_.pendingMessage);
  if (opened && Log(L"インストール先：" + folders_.install)) return true;
  ui_.HideStatus();
  Stop(s_.pendingMessage);
  Stop(FailureText());
  if (opened) installlog::InstallLog(log_, installlog::kLogClose, L"", folders_.install, s_.pendingMessage);
  return false;
}

void Driver::Succeeded() {
  s_.resultCode = L"00";
  ui_.HideStatus();
  if (list_.serverFlag) {
    ui_.ProcessMessages();  // the hide reaches the screen before a network call that may take long
    share::ShareInstallFolder(share::ShareNameOf(list_.holder), macros_.values[kI], ui_);
  }
  if (s_.driveArgument.empty()) {
    ui_.SetCancelCaption(L"終了");
    ui_.Message(s_.setupTitle + L"のセットアップを終了しました。", kCaption, MB_OK | MB_ICONEXCLAMATION);
  }
  installlog::InstallLog(log_, installlog::kLogClose, L"", folders_.install, s_.pendingMessage);
  const std::wstring logPath = folders_.install + L"Stagehand.log";
  if (!installlog::DeleteLog(log_))
    ui_.Message(logPath + L"を削除できませんでした。", kCaption, MB_OK | MB_ICONEXCLAMATION);
}

// The log stays behind with the failure as its last line.
void Driver::Failed(DWORD lastError) {
  ui_.HideStatus();
  if (s_.pendingMessage.empty()) s_.pendingMessage = errtext::SystemMessage(lastError, kSystemTextChars);
  Stop(s_.pendingMessage);
  if (!Log(s_.pendingMessage)) Stop(s_.pendingMessage);
  Stop(FailureText());
  installlog::InstallLog(log_, installlog::kLogClose, L"", folders_.install, s_.pendingMessage);
}

// The operator may write to the install log while it is open; never after the driver is gone.
class LogAttachment {
 public:
  LogAttachment(OperatorUi& ui, installlog::LogFile& log) : ui_(ui) { ui_.AttachInstallLog(&log); }
  LogAttachment(const LogAttachment&) = delete;
  LogAttachment& operator=(const LogAttachment&) = delete;
  ~LogAttachment() { ui_.AttachInstallLog(nullptr); }

 private:
  OperatorUi& ui_;
};

void Driver::Run() {
  const LogAttachment attachment(ui_, log_);
  ui_.ShowSelectionPanel(false);
  folders_.install = ui_.InstallFolderText();
  if (!PrepareMacros() || !ChecksAndGate() || !Backup() || !DataFolder() || !InstallFolder() || !StartLog())
    return;

  commands::CommandContext commandContext{list_.commands, folders_, macros_, list_.menuIconFlag,
                                          log_,           ui_,      s_.pendingMessage};
  runtimeprep::RuntimeContext runtimeContext{list_, folders_, macros_, log_, ui_, s_.pendingMessage};
  bool ok = false;
  try {
    ok = commands::RunCommands(commandContext);
    if (ok) ok = runtimeprep::PrepareRuntime(runtimeContext);
  } catch (...) {
    // The form shows the escaped error in Japanese alone; the program's own detail is kept here,
    // as the log's last line, for whoever looks into the failure.
    const std::exception_ptr error = std::current_exception();
    std::wstring ignored;
    installlog::InstallLog(log_, installlog::kLogWrite,
                           escaped::EscapedErrorText(error) + escaped::EscapedErrorDetail(error), folders_.install,
                           ignored);
    throw;
  }
  // Taken at once: hiding the status panel may overwrite the thread's last error.
  const DWORD lastError = GetLastError();
  if (ok) Succeeded();
  else Failed(lastError);
}

}  // namespace

void RunInstall(SetupState& state, OperatorUi& ui, const BackupStep& backup) {
  Driver(state, ui, backup).Run();
}

}  // namespace setup
