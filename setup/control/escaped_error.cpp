#include "setup/control/escaped_error.h"

#include <windows.h>

#include <new>
#include <vector>

#include "common/deploy_log.h"
#include "common/profile.h"
#include "common/text.h"
#include "setup/control/command_line.h"

namespace escaped {
namespace {

constexpr wchar_t kCaption[] = L"Stagehand";
constexpr wchar_t kOutOfMemory[] = L"メモリが不足したため、セットアップを中止します。";
constexpr wchar_t kUnexpected[] = L"予期しないエラーが発生したため、セットアップを中止します。";

// Shown when even building or showing the message fails: no allocation on this path.
void ShowFixedText(const wchar_t* text) noexcept {
  MessageBoxW(nullptr, text, kCaption, MB_OK | MB_ICONSTOP | MB_TASKMODAL | MB_SETFOREGROUND);
}

bool IsOutOfMemory(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    return true;
  } catch (...) {
  }
  return false;
}

}  // namespace

std::wstring EscapedErrorText(std::exception_ptr error) {
  return IsOutOfMemory(error) ? kOutOfMemory : kUnexpected;
}

std::wstring EscapedErrorDetail(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    const std::wstring detail = text::FromAnsi(e.what());
    return detail.empty() ? std::wstring() : L"（" + detail + L"）";
  } catch (...) {
  }
  return {};
}

void ReportEscapedError(std::exception_ptr error, std::wstring& resultCode, setup::OperatorUi& ui) noexcept {
  try {
    resultCode = L"99";
    ui.Message(EscapedErrorText(error), kCaption, MB_OK | MB_ICONSTOP);
  } catch (...) {
    ShowFixedText(IsOutOfMemory(error) ? kOutOfMemory : kUnexpected);
  }
}

void ReportEscapedErrorWithoutForm(std::exception_ptr error, const wchar_t* commandLine, bool showBox) noexcept {
  const wchar_t* text = IsOutOfMemory(error) ? kOutOfMemory : kUnexpected;
  if (showBox) ShowFixedText(text);
  try {
    if (!showBox)
      deploylog::DeployLog(deploylog::LogPathFromEnvironment(), kCaption).Append(text + EscapedErrorDetail(error));
  } catch (...) {
  }
  try {
    const std::vector<std::wstring> args = cmdline::ProgramArguments(commandLine ? commandLine : L"");
    if (args.size() == 3 && !args[1].empty() && !args[2].empty())
      profile::WriteProfileText(args[1], L"Cond", args[2], L"99");
  } catch (...) {
    // Nothing more can be done: the launcher finds no result and counts the step as failed.
  }
}

}  // namespace escaped
