// How the launcher's start-up and flows reach the operator: the form implements it, unit tests
// fake it. Windows only (the waits inside the flows process the thread's messages).
#pragma once
#include <string>

namespace launcher {

enum class BoxIcon { Error, Warning, Information };

inline constexpr wchar_t kCaption[] = L"Doorman";

class LauncherUi {
 public:
  virtual ~LauncherUi() = default;
  // A modal box with one OK button.
  virtual void ShowMessage(const std::wstring& text, BoxIcon icon, const std::wstring& caption = kCaption) = 0;
  // The edition choice: true when the prefectural edition (RBtnT) is selected.
  virtual bool PrefecturalEdition() const = 0;
  // A line for the deploy log of a run from the command line; nothing for the plain form.
  virtual void Log(const std::wstring& line) { (void)line; }
  // False when nobody is at the screen (/quiet): the boxes only go to the log.
  virtual bool Attended() const { return true; }
  // A box shown to the operator whose text is not what happened (the form's closing box after an
  // install that did nothing): shown as ShowMessage shows it, but not written to the log.
  virtual void ShowWithoutLog(const std::wstring& text, BoxIcon icon) { ShowMessage(text, icon); }
};

}  // namespace launcher
