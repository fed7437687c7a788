// The last line of defence of Stagehand.exe: an exception that escapes a step (an allocation that
// fails on a huge input, a bug) becomes a Japanese message and the failure result code, instead of
// a silent end that the launcher would read as a missing result. Windows only.
#pragma once
#include <exception>
#include <string>

#include "setup/control/operator_ui.h"
#include "setup/control/setup_state.h"

namespace escaped {

// The message for an escaped exception: a shortage of memory is named as such; anything else is
// an unexpected error.
std::wstring EscapedErrorText(std::exception_ptr error);

// The exception's own text in full-width brackets, or empty. It is the program's English detail,
// for the logs only: the operator's box shows EscapedErrorText alone.
std::wstring EscapedErrorDetail(std::exception_ptr error);

// Shows EscapedErrorText (caption "Stagehand", stop icon) and sets the result code to "99", so the
// form's close writes the failure into the result file. Never throws: when showing fails too, a
// fixed text is shown straight through the system.
void ReportEscapedError(std::exception_ptr error, std::wstring& resultCode, setup::OperatorUi& ui) noexcept;

// The same where no form exists yet (start-up of the program): the fixed text (in a box, or with
// nobody at the screen in the deploy log), and "99" under the result key when the command line
// carries the three arguments of a launcher's start.
void ReportEscapedErrorWithoutForm(std::exception_ptr error, const wchar_t* commandLine, bool showBox) noexcept;

// Runs step; an exception escaping it is reported as above and onFailure runs (for the form: close).
template <typename Step, typename OnFailure>
void RunGuarded(std::wstring& resultCode, setup::OperatorUi& ui, Step&& step, OnFailure&& onFailure) noexcept {
  try {
    step();
    return;
  } catch (...) {
    ReportEscapedError(std::current_exception(), resultCode, ui);
  }
  try {
    onFailure();
  } catch (...) {
    ReportEscapedError(std::current_exception(), resultCode, ui);
  }
}

}  // namespace escaped
