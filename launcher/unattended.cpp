#include "launcher/unattended.h"

#include <windows.h>
#include <ntsecapi.h>

#include <vector>

#include "common/held_folder.h"
#include "launcher/flows.h"
#include "launcher/startup.h"

namespace launcher {
namespace {

const wchar_t* IconName(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::Error:
      return L"エラー";
    case BoxIcon::Warning:
      return L"警告";
    case BoxIcon::Information:
      return L"情報";
  }
  return L"";
}

std::wstring ComputerName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = ARRAYSIZE(name);
  return GetComputerNameW(name, &size) ? std::wstring(name, size) : std::wstring();
}

std::wstring UserName() {
  wchar_t name[257] = {};
  DWORD size = ARRAYSIZE(name);
  return GetUserNameW(name, &size) ? std::wstring(name) : std::wstring();
}

// A medium on a share (a UNC start folder or a network drive) serves every PC of a roll-out.
bool OnNetwork(const std::wstring& startFolder) {
  if (startFolder.size() >= 2 && startFolder[0] == L'\\' && startFolder[1] == L'\\') return true;
  const std::wstring root = launchlist::MediumDrive(startFolder) + L"\\";
  return GetDriveTypeW(root.c_str()) == DRIVE_REMOTE;
}

// Under the system account %TEMP% is the Windows folder's Temp, where every user may create
// files: a result file planted there (or a link in its place) would hand the launcher forged
// result codes or lead the setup engine's write elsewhere. An unattended run keeps the result file
// in a folder that it creates new under a name of 128 random bits, that only the system and the
// administrators may change, removed at the end. There is no fallback to %TEMP% itself.
class PrivateResultFolder {
 public:
  PrivateResultFolder() = default;
  // Moves state.resultFilePath into the new folder. False (logged) when none could be made.
  bool Make(LauncherState& state, QuietUi& ui) {
    if (state.resultFilePath.empty()) return true;
    const std::wstring name = state.resultFilePath.substr(state.tempFolder.size());
    heldfolder::ProtectedSecurity security;
    DWORD error = ERROR_GEN_FAILURE;
    std::wstring candidate;
    for (unsigned attempt = 0; attempt < 4 && folder_.empty(); ++attempt) {
      unsigned char random[16];
      // The system's random source in advapi32 (a known DLL, so nothing beside us is loaded).
      if (!security.get() || !RtlGenRandom(random, sizeof(random))) break;
      candidate = state.tempFolder + L"Doorman-";
      for (unsigned char b : random) {
        candidate += L"0123456789ABCDEF"[b >> 4];
        candidate += L"0123456789ABCDEF"[b & 15];
      }
      // Created new, never taken over: a folder, file or link already there makes this fail.
      if (CreateDirectoryW(candidate.c_str(), security.get())) {
        folder_ = candidate;
        break;
      }
      error = GetLastError();
      if (error != ERROR_ALREADY_EXISTS) break;
    }
    if (!folder_.empty()) {
      // Judged by the name its handle reports: a link above it in the temporary folder's path
      // would put the result elsewhere.
      heldfolder::Failure failure;
      if (!heldfolder::OpenFolder(folder_, {.create = false, .trustedOwners = true}, &failure)) {
        RemoveDirectoryW(folder_.c_str());
        folder_.clear();
        candidate = failure.path;
        error = failure.error;
      }
    }
    if (folder_.empty()) {
      ui.Log(L"結果ファイルのフォルダーを作成できないため、インストールを中止します（" +
             (candidate.empty() ? state.tempFolder : candidate) + L"、エラー " + std::to_wstring(error) + L"）。");
      return false;
    }
    state.resultFilePath = folder_ + L"\\" + name;
    resultFile_ = state.resultFilePath;
    return true;
  }
  ~PrivateResultFolder() {
    if (folder_.empty()) return;
    DeleteFileW(resultFile_.c_str());
    RemoveDirectoryW(folder_.c_str());
  }
  PrivateResultFolder(const PrivateResultFolder&) = delete;
  PrivateResultFolder& operator=(const PrivateResultFolder&) = delete;

 private:
  std::wstring folder_;
  std::wstring resultFile_;
};

}  // namespace

void LogBoxText(const deploylog::DeployLog& log, const std::wstring& text, BoxIcon icon, const std::wstring& caption) {
  log.Append(L"メッセージ（" + std::wstring(IconName(icon)) + L"、" + caption + L"）：" + text);
}

void LogBoxAnswer(const deploylog::DeployLog& log, bool byItself) {
  log.Append(byItself ? L"応答：OK（既定のボタン）" : L"応答：OK");
}

void LogBox(const deploylog::DeployLog& log, const std::wstring& text, BoxIcon icon, const std::wstring& caption) {
  LogBoxText(log, text, icon, caption);
  LogBoxAnswer(log, true);
}

bool ScreenIsSeen() {
  USEROBJECTFLAGS flags{};
  if (GetUserObjectInformationW(GetProcessWindowStation(), UOI_FLAGS, &flags, sizeof(flags), nullptr) &&
      !(flags.dwFlags & WSF_VISIBLE)) {
    return false;
  }
  DWORD session = 0;
  return !ProcessIdToSessionId(GetCurrentProcessId(), &session) || session != 0;
}

std::wstring ProgramFolder() {
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      const std::wstring full(path.data(), n);
      return full.substr(0, full.find_last_of(L'\\') + 1);
    }
    path.resize(path.size() * 2);
  }
}

deploylog::DeployLog OpenDeployLog(const Switches& switches) {
  return deploylog::DeployLog(switches.logPath.empty() ? deploylog::DefaultLogPath() : switches.logPath, L"Doorman");
}

void LogRunStart(const deploylog::DeployLog& log, const Switches& switches) {
  log.Append(std::wstring(L"開始") + (switches.quiet ? L"（画面なし）" : L""));
  log.Append(L"コマンドライン：" + std::wstring(GetCommandLineW()));
  log.Append(L"コンピューター名：" + ComputerName());
  log.Append(L"ユーザー：" + UserName());
  log.Append(L"媒体：" + ProgramFolder());
}

void LogRunEnd(const deploylog::DeployLog& log, int exitCode, Outcome outcome) {
  log.Append(L"終了コード：" + std::to_wstring(exitCode));
  // The last line says what happened, each in one sentence that the guide quotes.
  const wchar_t* what = L"終了";
  if (exitCode == kExitBusy) {
    what = L"終了：別のインストールが実行中のため、何も実行しませんでした。";
  } else if (outcome == Outcome::Installed && (exitCode == kExitDone || exitCode == kExitRemoverFailed)) {
    what = L"終了：インストールしました。";
  } else if (outcome == Outcome::NothingToDo && exitCode == kExitDone) {
    what = L"終了：このバージョンまたは新しいバージョンがインストール済みのため、何もしませんでした。";
  } else if (outcome == Outcome::Refused) {
    what = L"終了：前回のバージョンがインストールされていないため、インストールを中止しました。";
  } else if (outcome != Outcome::None || exitCode != kExitDone) {
    what = L"終了：インストールは行われていないか、失敗しました。";
  }
  log.Append(what);
}

void SetChildEnvironment(const Switches* switches, const std::wstring& logPath) {
  const bool quiet = switches && switches->quiet;
  SetEnvironmentVariableW(deploylog::kUnattendedVariable, quiet ? L"1" : nullptr);
  SetEnvironmentVariableW(deploylog::kLogVariable, quiet && !logPath.empty() ? logPath.c_str() : nullptr);
  SetEnvironmentVariableW(deploylog::kBackupVariable,
                          switches ? BackupValue(switches->backup).c_str() : nullptr);
}

launchlist::FlowVariant VariantOf(RunMode mode) {
  return mode == RunMode::Maintenance ? launchlist::FlowVariant::Maintenance : launchlist::FlowVariant::NewInstall;
}

int CheckRequestedFlow(const LauncherState& state, bool usable, launchlist::FlowVariant variant, LauncherUi& ui) {
  if (!usable) return kExitStartup;
  if (state.startMode == -1) return kExitGuarded;
  const bool maintenance = variant == launchlist::FlowVariant::Maintenance;
  const bool offered = maintenance ? (state.startMode == 0 || state.startMode == 2)
                                   : (state.startMode == 0 || state.startMode == 1);
  if (!offered) {
    ui.ShowMessage(CommandLineErrorText(maintenance ? L"この媒体ではメンテインストールを選べません。"
                                                    : L"この媒体では新規インストールを選べません。"),
                   BoxIcon::Error);
    return kExitCommandLine;
  }
  if (maintenance && state.settingsPath.empty()) {
    ui.ShowMessage(L"Varnel.ini ファイルが見つかりません。", BoxIcon::Warning);
    return kExitStartup;
  }
  return kExitDone;
}

int RunQuiet(const Switches& switches, const deploylog::DeployLog& log, Outcome* outcome) {
  QuietUi ui(log, switches.edition == Edition::Prefecture);
  LauncherState state;
  InitTexts texts;
  // Deployment systems start programs from folders of their own (the system folder for a start-up
  // script): the medium is where Doorman.exe lies, not the current folder.
  const bool usable = RunStartup(state, texts, ui, ProgramFolder());
  const launchlist::FlowVariant variant = VariantOf(switches.mode);
  if (const int refused = CheckRequestedFlow(state, usable, variant, ui); refused != kExitDone) {
    // A program named by PG= runs: the deployment system is to try again later, as it does for
    // another installation.
    return refused == kExitGuarded ? kExitBusy : refused;
  }

  ui.Log(std::wstring(variant == launchlist::FlowVariant::Maintenance ? L"メンテインストール"
                      : switches.edition == Edition::Prefecture        ? L"新規インストール（都道府県版）"
                                                                       : L"新規インストール（保険者版）") +
         L"を行います。");
  if (state.removeInstaller && OnNetwork(state.startFolder)) {
    // The medium on a share serves the other PCs of the roll-out (and this one's next try).
    state.removeInstaller = false;
    ui.Log(L"媒体がネットワーク上にあるため、インストーラーは削除しません。");
  } else if (state.removeInstaller && !switches.removeMedium) {
    // A local copy of the medium is what deployment caches hold (and the next try reads).
    state.removeInstaller = false;
    ui.Log(L"DEL=Y ですが /removemedium の指定がないため、インストーラーは削除しません。");
  }
  state.newInstallDrive = switches.drive;
  PrivateResultFolder resultFolder;
  if (!resultFolder.Make(state, ui)) return kExitResultFolder;
  return RunFlowAndReport(state, variant, ui, outcome);
}

}  // namespace launcher
