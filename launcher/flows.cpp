#include "launcher/flows.h"

#include <windows.h>

#include <exception>
#include <new>

#include "common/deploy_log.h"
#include "common/error_text.h"
#include "common/list_reader.h"
#include "common/process.h"
#include "common/profile.h"
#include "common/text.h"
#include "launcher/command_line.h"
#include "launcher/startup.h"

namespace launcher {
namespace {

constexpr wchar_t kResultSection[] = L"COND";
constexpr wchar_t kMissingDriveCode[] = L"10";

// One entry of a command section: what to run and from where.
struct Launch {
  std::wstring commandLine;
  std::wstring workingFolder;
  int step = 0;  // the setup step it runs; 0 for other programs
};

std::wstring StepName(int step) { return L"ステップ " + std::to_wstring(step); }

// Turns an entry into a launch; false when the entry runs nothing (a setup entry without an
// install drive, recorded as "10" when it is required).
bool PlanEntry(LauncherState& state, launchlist::FlowVariant variant, const std::wstring& value, Launch& launch,
               LauncherUi& ui) {
  const std::wstring medium = launchlist::MediumFolder(state.startFolder);
  if (!launchlist::IsSetupEntry(value)) {
    launch.commandLine = launchlist::ProgramCommandLine(medium, value);
    launch.workingFolder = medium + L"\\";
    return true;
  }
  const launchlist::SetupFields fields = launchlist::SplitSetupEntry(value);
  std::wstring drive = L"00";
  if (variant == launchlist::FlowVariant::NewInstall && !state.newInstallDrive.empty())
    drive = state.newInstallDrive;
  if (variant == launchlist::FlowVariant::Maintenance && state.maintenanceDrive)
    drive = MaintenanceDriveLookup(state.settingsPath, fields[1], fields[2]);
  if (drive.empty()) {
    if (fields[3] == L"1") {
      ++state.stepNumber;
      state.steps.push_back({StepOutcome::MissingDrive, value});
      ui.Log(StepName(state.stepNumber) + L"：インストール先のドライブが設定ファイルにありません（結果コード 10）：" + value);
      // Without LOG= there is no result file; the outcome is kept in the state all the same.
      if (!state.resultFilePath.empty())
        profile::LauncherProfileWrite(state.resultFilePath, kResultSection, std::to_wstring(state.stepNumber),
                                      kMissingDriveCode);
    } else {
      ui.Log(L"インストール先のドライブが設定ファイルにないため実行しません：" + value);
    }
    return false;
  }
  ++state.stepNumber;
  launch.step = state.stepNumber;
  launch.commandLine =
      launchlist::SetupCommandLine(medium, fields[0], drive, state.resultFilePath, state.stepNumber);
  launch.workingFolder = launchlist::FolderPart(medium + L"\\" + fields[0]);
  state.steps.push_back({StepOutcome::NotRun, launch.commandLine});
  return true;
}

}  // namespace

std::wstring UnexpectedErrorMessage(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    return L"メモリが不足しているため、処理を中止しました。";
  } catch (...) {
  }
  return L"予期しないエラーのため、処理を中止しました。";
}

bool RunProgram(const std::wstring& commandLine, LauncherUi& ui, unsigned long* exitCode) {
  DWORD error = 0;
  HANDLE process = proc::StartNoWindow(commandLine, &error);
  if (!process) {
    ui.Log(L"開始できません（エラー " + std::to_wstring(error) + L" " + errtext::SystemMessage(error, 256) + L"）：" +
           commandLine);
    ui.ShowMessage(L"プログラム" + commandLine + L"を実行できません。", BoxIcon::Error);
    return false;
  }
  proc::WaitWithMessages(process);
  DWORD code = 0;
  const unsigned long exited = GetExitCodeProcess(process, &code) ? code : STILL_ACTIVE;
  if (exitCode) *exitCode = exited;
  CloseHandle(process);
  ui.Log(L"終了しました（終了コード " + std::to_wstring(exited) + L"）");
  return true;
}

namespace {

// The result code that an engine's exit code stands for: its number in two digits, "01" for the
// version refusal; empty for an exit without a result (98) or a code no engine gives (a crash).
std::wstring CodeOfExit(unsigned long exitCode) {
  if (exitCode == static_cast<unsigned long>(deploylog::kEngineRefusedExitCode)) return L"01";
  if (exitCode > 99 || exitCode == 98) return {};
  return std::wstring(1, static_cast<wchar_t>(L'0' + exitCode / 10)) + static_cast<wchar_t>(L'0' + exitCode % 10);
}

}  // namespace

Outcome JudgeResults(const LauncherState& state, LauncherUi* ui) {
  bool refused = false;
  bool installed = false;
  bool counted = false;
  for (int step = 1; step <= state.stepNumber; ++step) {
    const StepRecord record =
        static_cast<std::size_t>(step) <= state.steps.size() ? state.steps[step - 1] : StepRecord{};
    std::wstring code =
        state.resultFilePath.empty()
            ? std::wstring()
            : text::Trim(profile::LauncherProfileRead(state.resultFilePath, kResultSection, std::to_wstring(step)));
    const bool ran = record.outcome == StepOutcome::EngineRan;
    if (ran && !code.empty()) {
      // A result file that someone else wrote or left must not turn a failed engine into a success.
      const std::wstring byExit = CodeOfExit(record.exitCode);
      if (byExit != code) {
        if (ui)
          ui->Log(StepName(step) + L"：結果ファイルの結果コード " + code + L" と終了コード " +
                  std::to_wstring(record.exitCode) + L" が一致しないため、終了コードに従います。");
        code = byExit;
      }
    }
    const bool failed = record.outcome == StepOutcome::MissingDrive || launchlist::StepFailed(code, ran);
    if (ui) {
      const std::wstring shown = record.outcome == StepOutcome::MissingDrive ? L"10"
                                 : code.empty()                             ? L"なし"
                                                                            : code;
      ui->Log(StepName(step) + L" の結果コード：" + shown);
      if (failed) ui->Log(StepName(step) + L" が失敗しました：" + record.commandLine);
    }
    if (failed) return Outcome::Failed;
    counted = true;
    if (ran && record.exitCode == static_cast<unsigned long>(deploylog::kEngineRefusedExitCode) && code == L"01")
      refused = true;
    else if (code != L"01")
      installed = true;
  }
  if (refused) return Outcome::Refused;
  if (counted && !installed) return Outcome::NothingToDo;
  return Outcome::Installed;
}

bool CheckResults(const LauncherState& state, LauncherUi* ui) { return JudgeResults(state, ui) != Outcome::Failed; }

Removal RemoveInstaller(const LauncherState& state, LauncherUi& ui) {
  if (!SetCurrentDirectoryW(state.startFolder.c_str())) {
    ui.Log(L"フォルダー " + state.startFolder + L" に移れないため、インストーラーを削除できません。");
    return Removal::Failed;
  }
  // The remover hands its work to a copy of itself and ends at once; its exit code says whether
  // it took the job (0) or refused it.
  const std::wstring commandLine = launchlist::RemoverCommandLine(state.startFolder);
  ui.Log(L"インストーラーを削除します：" + commandLine);
  unsigned long exitCode = 0;
  if (!RunProgram(commandLine, ui, &exitCode)) return Removal::Failed;
  if (exitCode == 0) return Removal::Removed;
  if (exitCode == kRemoverReadOnlyMedium) {
    ui.Log(L"媒体に書き込めないため、インストーラーは削除されません。");
    return Removal::ReadOnlyMedium;
  }
  return Removal::Failed;
}

namespace {

FlowResult RunFlowLines(LauncherState& state, launchlist::FlowVariant variant, LauncherUi& ui) {
  // A result file left from before would stand for this run's steps.
  if (!state.resultFilePath.empty() && !DeleteFileW(state.resultFilePath.c_str()) &&
      GetLastError() != ERROR_FILE_NOT_FOUND && GetLastError() != ERROR_PATH_NOT_FOUND) {
    const DWORD error = GetLastError();
    ui.Log(L"古い結果ファイルを削除できません（エラー " + std::to_wstring(error) + L"）：" + state.resultFilePath);
    ui.ShowMessage(L"結果ファイル " + state.resultFilePath + L" を削除できないため、インストールを中止します。",
                   BoxIcon::Error);
    return FlowResult::ResultFileStuck;
  }
  bool result = true;
  bool selected = false;
  const int error = listfile::ReadListFile(state.listPath, [&](const std::wstring& raw) {
    const std::wstring line = text::Trim(raw);
    const launchlist::Header header = launchlist::HeaderOf(line);
    if (header != launchlist::Header::None && header != launchlist::Header::Init)
      selected = launchlist::SectionRuns(header, variant, ui.PrefecturalEdition());
    std::wstring value;
    if (!selected || !launchlist::EntryValue(line, value)) return true;

    Launch launch;
    if (!PlanEntry(state, variant, value, launch, ui)) return true;
    const std::wstring name = launch.step > 0 ? StepName(launch.step) : std::wstring(L"プログラム");
    // An entry whose folder cannot be entered (missing on the medium) is skipped without a word.
    if (!SetCurrentDirectoryW(launch.workingFolder.c_str())) {
      ui.Log(name + L"：フォルダー " + launch.workingFolder + L" がないため実行しません：" + launch.commandLine);
      return true;
    }
    ui.Log(name + L" を開始します：" + launch.commandLine);
    unsigned long exitCode = 0;
    if (!RunProgram(launch.commandLine, ui, &exitCode)) {
      result = false;
      return true;
    }
    if (launch.step > 0) {
      state.steps[launch.step - 1].outcome = StepOutcome::EngineRan;
      state.steps[launch.step - 1].exitCode = exitCode;
    }
    return true;
  });
  if (error != 0) {
    ui.Log(L"Doorman.lst を読めません：" + state.listPath);
    ui.ShowMessage(errtext::IoErrorMessage(error), BoxIcon::Error);
    return FlowResult::ListError;
  }
  return result ? FlowResult::Completed : FlowResult::ProgramFailed;
}

int GiveFinalReportSteps(const LauncherState& state, LauncherUi& ui, Outcome& outcome) {
  outcome = JudgeResults(state, &ui);
  if (outcome == Outcome::Failed) {
    ui.ShowMessage(L"インストールに失敗しました。再度インストールを実行して下さい。", BoxIcon::Error);
    return kExitStepFailed;
  }
  if (state.removeInstaller && RemoveInstaller(state, ui) == Removal::Failed) {
    ui.ShowMessage(L"インストーラーの削除に失敗しました。", BoxIcon::Error);
    return kExitRemoverFailed;
  }
  // The operator has seen the engine's own box; the form closes as it always did. The log and an
  // unattended run's exit code say what really happened.
  if (outcome == Outcome::Refused) {
    ui.Log(L"前回のバージョンがインストールされていないため、インストールは行われませんでした。");
    if (!ui.Attended()) return kExitVersionRefused;
    ui.ShowWithoutLog(L"インストールが完了しました。", BoxIcon::Information);
    return kExitDone;
  }
  if (outcome == Outcome::NothingToDo) {
    ui.Log(L"このバージョンまたは新しいバージョンがインストール済みのため、インストールは行われませんでした。");
    if (ui.Attended()) ui.ShowWithoutLog(L"インストールが完了しました。", BoxIcon::Information);
    return kExitDone;
  }
  ui.ShowMessage(L"インストールが完了しました。", BoxIcon::Information);
  return kExitDone;
}

}  // namespace

FlowResult RunFlowSteps(LauncherState& state, launchlist::FlowVariant variant, LauncherUi& ui) {
  // The flow runs inside a button's window procedure: an exception must not unwind through the
  // system's frames. It ends the flow as a failure, like an unreadable list.
  try {
    return RunFlowLines(state, variant, ui);
  } catch (...) {
    ui.ShowMessage(UnexpectedErrorMessage(std::current_exception()), BoxIcon::Error);
    return FlowResult::InternalError;
  }
}

bool RunInstallFlow(LauncherState& state, launchlist::FlowVariant variant, LauncherUi& ui) {
  return RunFlowSteps(state, variant, ui) == FlowResult::Completed;
}

int GiveFinalReport(const LauncherState& state, LauncherUi& ui, Outcome* outcome) {
  Outcome judged = Outcome::Failed;
  try {
    const int code = GiveFinalReportSteps(state, ui, judged);
    if (outcome) *outcome = judged;
    return code;
  } catch (...) {
    if (outcome) *outcome = Outcome::Failed;
    ui.ShowMessage(UnexpectedErrorMessage(std::current_exception()), BoxIcon::Error);
    return kExitInternal;
  }
}

int RunFlowAndReport(LauncherState& state, launchlist::FlowVariant variant, LauncherUi& ui, Outcome* outcome) {
  if (outcome) *outcome = Outcome::Failed;
  switch (RunFlowSteps(state, variant, ui)) {
    case FlowResult::Completed:
      return GiveFinalReport(state, ui, outcome);
    case FlowResult::ListError:
      return kExitStartup;
    case FlowResult::ProgramFailed:
      return kExitStepFailed;
    case FlowResult::ResultFileStuck:
      return kExitResultFolder;
    case FlowResult::InternalError:
      break;
  }
  return kExitInternal;
}

}  // namespace launcher
