// Text of one item of a list box or combo box, by the pair of messages the control answers.
#pragma once
#include <windows.h>

#include <string>

namespace winui {

inline std::wstring ItemText(HWND control, UINT lengthMessage, UINT textMessage, int index) {
  LRESULT length = SendMessageW(control, lengthMessage, index, 0);
  if (length < 0) {  // LB_ERR and CB_ERR are both -1
    return {};
  }
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  LRESULT got = SendMessageW(control, textMessage, index, reinterpret_cast<LPARAM>(text.data()));
  text.resize(got < 0 ? 0 : static_cast<size_t>(got));
  return text;
}

}  // namespace winui
