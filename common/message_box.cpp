#include "common/message_box.h"

namespace msgbox {

int ShowMessage(HWND owner, const std::wstring& text, const std::wstring& caption, unsigned flags) {
  return MessageBoxW(owner, text.c_str(), caption.c_str(), flags);
}

}  // namespace msgbox
