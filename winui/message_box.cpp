/*
 * Turns a MessageArgs into MessageBoxW flags, shows the box and blocks until the user answers it.
 */
#include "winui/message_box.h"

#include <windows.h>

#include "winui/form.h"

namespace winui {

MessageResult ShowMessage(const MessageArgs& args) {
  UINT flags = 0;
  // Each choice fills its own bits: Question, YesNo and defaultButton 2 give 0x20 | 0x4 | 0x100 =
  // 0x124.
  switch (args.icon) {
    case MessageIcon::None: break;
    case MessageIcon::Stop: flags |= MB_ICONSTOP; break;
    case MessageIcon::Warning: flags |= MB_ICONWARNING; break;
    case MessageIcon::Information: flags |= MB_ICONINFORMATION; break;
    case MessageIcon::Question: flags |= MB_ICONQUESTION; break;
  }
  switch (args.buttons) {
    case MessageButtons::Ok: flags |= MB_OK; break;
    case MessageButtons::OkCancel: flags |= MB_OKCANCEL; break;
    case MessageButtons::YesNo: flags |= MB_YESNO; break;
    case MessageButtons::YesNoCancel: flags |= MB_YESNOCANCEL; break;
    case MessageButtons::RetryCancel: flags |= MB_RETRYCANCEL; break;
    case MessageButtons::AbortRetryIgnore: flags |= MB_ABORTRETRYIGNORE; break;
  }
  // Values other than 2 and 3 select the first button.
  flags |= args.defaultButton == 3 ? MB_DEFBUTTON3 : args.defaultButton == 2 ? MB_DEFBUTTON2 : MB_DEFBUTTON1;
  // A hidden owner counts as none, which leads to the task-modal case below.
  HWND owner = args.owner && IsWindowVisible(args.owner->Handle()) ? args.owner->Handle() : nullptr;
  if (!owner) {
    // No visible owner: keep the thread's windows disabled while the box is up.
    flags |= MB_TASKMODAL;
  }
  // The enumerators equal IDOK (1) to IDNO (7), so a cast is enough.
  return static_cast<MessageResult>(MessageBoxW(owner, args.text.c_str(), args.caption.c_str(), flags));
}

}  // namespace winui
