#include "setup/control/startup_steps.h"

#include <windows.h>

#include <vector>

#include "common/text.h"
#include "setup/control/command_line.h"

namespace startup {
namespace {

constexpr DWORD kDriveBufferChars = 2048;

bool IsOfferedDrive(const std::wstring& root) {
  const UINT type = GetDriveTypeW(root.c_str());
  return type != DRIVE_CDROM && type != DRIVE_REMOVABLE;
}

void StopMessage(setup::OperatorUi& ui, const std::wstring& text) {
  ui.Message(text, L"Stagehand", MB_OK | MB_ICONSTOP);
}

}  // namespace

bool TakeCommandLine(setup::SetupState& state, const std::wstring& commandLine, setup::OperatorUi& ui) {
  const std::vector<std::wstring> args = cmdline::ProgramArguments(commandLine);
  if (args.empty()) return true;
  if (args.size() != 3) {
    state.resultCode.clear();  // the arguments are not taken: no result to report anywhere
    StopMessage(ui, L"パラメータ数エラー");
    return false;
  }
  state.driveArgument = args[0] == L"00" ? L"" : args[0];
  state.resultFile = args[1];
  state.resultKey = args[2];
  return true;
}

std::optional<drives::DriveChoice> SystemDriveChoice(setup::SetupState& state, setup::OperatorUi& ui) {
  std::wstring buffer(kDriveBufferChars, L'\0');
  const DWORD n = GetLogicalDriveStringsW(kDriveBufferChars, buffer.data());
  if (n == 0) {
    StopMessage(ui, L"使用可能なドライブを取得できません。");
    return std::nullopt;
  }
  // A result larger than the buffer means the buffer was not filled: nothing in it to split.
  buffer.resize(n < kDriveBufferChars ? n : 0);
  const std::vector<std::wstring> roots = drives::SplitDriveStrings(buffer);
  const std::wstring requested = drives::RequestedDrive(state.driveArgument, state.list.drive);
  state.list.holder = text::UpperLocale(state.list.holder);
  return drives::ChooseDrives(roots, requested, IsOfferedDrive);
}

bool BackupOffered(const setup::SetupList& list) { return !list.backupName.empty() && !list.backups.empty(); }

int ExitCodeOf(const std::wstring& resultCode) {
  if (resultCode.size() != 2 || resultCode[0] < L'0' || resultCode[0] > L'9' || resultCode[1] < L'0' ||
      resultCode[1] > L'9') {
    return kNoResultExitCode;
  }
  return (resultCode[0] - L'0') * 10 + (resultCode[1] - L'0');
}

}  // namespace startup
