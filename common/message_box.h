// Modal message boxes. Windows only.
#pragma once
#include <windows.h>

#include <string>

namespace msgbox {

// A modal MessageBoxW; flags are the MB_ button and icon flags. Returns the button pressed (IDOK, ...).
int ShowMessage(HWND owner, const std::wstring& text, const std::wstring& caption, unsigned flags);

}  // namespace msgbox
