#include "launcher/flows.h"

#include <windows.h>

#include <exception>
#include <new>

#include "common/error_text.h"
#include "common/list_reader.h"
#include "common/process.h"
#include "common/profile.h"
#include "common/text.h"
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

// Turns an entry into a launch; false when the entry runs nothing (a setup entry without an
// install drive, recorded as "10" when it is required).
bool PlanEntry(LauncherState& state, launchlist::FlowVariant variant, const std::wstring& value, Launch& launch) {
  const std::wstring medium = launchlist::MediumDrive(state.startFolder);
  if (!launchlist::IsSetupEntry(value)) {
    launch.commandLine = launchlist::ProgramCommandLine(medium, value);
    launch.workingFolder = medium + L"\\";
    return true;
  }
  const launchlist::SetupFields fields = launchlist::SplitSetupEntry(value);
  std::wstring drive = L"00";
  if (variant == launchlist::FlowVariant::Maintenance && state.maintenanceDrive)
    drive = MaintenanceDriveLookup(state.settingsPath, fields[1], fields[2]);
  if (drive.empty()) {
    if (fields[3] == L"1") {
      ++state.stepNumber;
      state.steps.push_back(StepOutcome::MissingDrive);
      // Without LOG= there is no result file; the outcome is kept in the state all the same.
      if (!state.resultFilePath.empty())
        profile::LauncherProfileWrite(state.resultFilePath, kResultSection, std::to_wstring(state.stepNumber),
                                      kMissingDriveCode);
    }
    return false;
  }
  ++state.stepNumber;
  state.steps.push_back(StepOutcome::NotRun);
  launch.step = state.stepNumber;
  launch.commandLine =
      launchlist::SetupCommandLine(medium, fields[0], drive, state.resultFilePath, state.stepNumber);
  launch.workingFolder = launchlist::FolderPart(medium + L"\\" + fields[0]);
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
    ui.ShowMessage(L"プログラム" + commandLine + L"を実行できません。", BoxIcon::Error);
    return false;
  }
  proc::WaitWithMessages(process);
  if (exitCode) {
    DWORD code = 0;
    *exitCode = GetExitCodeProcess(process, &code) ? code : STILL_ACTIVE;
  }
  CloseHandle(process);
  return true;
}

bool CheckResults(const LauncherState& state) {
  for (int step = 1; step <= state.stepNumber; ++step) {
    const StepOutcome outcome =
        static_cast<std::size_t>(step) <= state.steps.size() ? state.steps[step - 1] : StepOutcome::NotRun;
    if (outcome == StepOutcome::MissingDrive) return false;
    const std::wstring code =
        state.resultFilePath.empty()
            ? std::wstring()
            : profile::LauncherProfileRead(state.resultFilePath, kResultSection, std::to_wstring(step));
    if (launchlist::StepFailed(code, outcome == StepOutcome::EngineRan)) return false;
  }
  return true;
}

bool RemoveInstaller(const LauncherState& state, LauncherUi& ui) {
  if (!SetCurrentDirectoryW(state.startFolder.c_str())) return false;
  // The remover hands its work to a copy of itself and ends at once; its exit code says whether
  // it took the job (0) or refused it.
  unsigned long exitCode = 0;
  if (!RunProgram(launchlist::RemoverCommandLine(state.startFolder), ui, &exitCode)) return false;
  return exitCode == 0;
}

namespace {

bool RunInstallFlowSteps(LauncherState& state, launchlist::FlowVariant variant, LauncherUi& ui) {
  if (!state.resultFilePath.empty()) DeleteFileW(state.resultFilePath.c_str());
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
    if (!PlanEntry(state, variant, value, launch)) return true;
    // An entry whose folder cannot be entered (missing on the medium) is skipped without a word.
    if (!SetCurrentDirectoryW(launch.workingFolder.c_str())) return true;
    if (!RunProgram(launch.commandLine, ui)) {
      result = false;
      return true;
    }
    if (launch.step > 0) state.steps[launch.step - 1] = StepOutcome::EngineRan;
    return true;
  });
  if (error != 0) {
    ui.ShowMessage(errtext::IoErrorMessage(error), BoxIcon::Error);
    return false;
  }
  return result;
}

void GiveFinalReportSteps(const LauncherState& state, LauncherUi& ui) {
  if (!CheckResults(state)) {
    ui.ShowMessage(L"インストールに失敗しました。再度インストールを実行して下さい。", BoxIcon::Error);
  } else if (!state.removeInstaller) {
    ui.ShowMessage(L"インストールが完了しました。", BoxIcon::Information);
  } else if (RemoveInstaller(state, ui)) {
    ui.ShowMessage(L"インストールが完了しました。", BoxIcon::Information);
  } else {
    ui.ShowMessage(L"インストーラーの削除に失敗しました。", BoxIcon::Error);
  }
}

}  // namespace

bool RunInstallFlow(LauncherState& state, launchlist::FlowVariant variant, LauncherUi& ui) {
  // The flow runs inside a button's window procedure: an exception must not unwind through the
  // system's frames. It ends the flow as a failure, like an unreadable list.
  try {
    return RunInstallFlowSteps(state, variant, ui);
  } catch (...) {
    ui.ShowMessage(UnexpectedErrorMessage(std::current_exception()), BoxIcon::Error);
    return false;
  }
}

void GiveFinalReport(const LauncherState& state, LauncherUi& ui) {
  try {
    GiveFinalReportSteps(state, ui);
  } catch (...) {
    ui.ShowMessage(UnexpectedErrorMessage(std::current_exception()), BoxIcon::Error);
  }
}

}  // namespace launcher
