// Modal message boxes with caption, icon, buttons and default button.
#pragma once
#include <string>

namespace winui {

class Form;

enum class MessageIcon { None, Stop, Warning, Information, Question };
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class MessageResult { Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

struct MessageArgs {
  std::wstring text{};
  std::wstring caption{};
  MessageIcon icon = MessageIcon::None;
  MessageButtons buttons = MessageButtons::Ok;
  int defaultButton = 1;        // 1 to 3, counted from the left
  const Form* owner = nullptr;  // the box is modal to this form; null: to the thread's windows
};

MessageResult ShowMessage(const MessageArgs& args);

}  // namespace winui
