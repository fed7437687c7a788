/*
 * Wraps a push button and gives it a tooltip window once a non-empty hint is set. The constructor
 * creates the button before calling SetHint, which needs its handle. Clicks come from the parent's
 * message routing through OnCommand to onClick.
 */
#include "winui/button.h"

#include <commctrl.h>

namespace winui {

Button::Button(Container& parent, const ButtonArgs& args) {
  CreateArgs create;
  create.className = L"BUTTON";
  create.name = args.name;
  create.text = args.text;
  create.bounds = args.bounds;
  create.style = BS_PUSHBUTTON;
  create.visible = args.visible;
  create.enabled = args.enabled;
  create.tabStop = args.tabStop;
  create.font = args.font;
  Create(&parent, create);
  SetHint(args.hint);
}

Button::~Button() {
  // The tooltip is a popup, not a child of the button, so it does not go away with the button's
  // window.
  if (tooltip_) {
    DestroyWindow(tooltip_);
  }
}

void Button::SetHint(const std::wstring& hint) {
  hint_ = hint;
  if (!tooltip_ && !hint.empty()) {
    tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                               GetAncestor(hwnd_, GA_ROOT), nullptr, GetModuleHandleW(nullptr), nullptr);
    TOOLINFOW tool{};
    // The version-5 size: accepted by every comctl32, with or without a version-6 manifest.
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    // The tool is the button window itself, and TTF_SUBCLASS lets the tooltip watch its mouse
    // messages without relaying.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = GetParent(hwnd_);
    tool.uId = reinterpret_cast<UINT_PTR>(hwnd_);
    tool.lpszText = hint_.data();
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    return;
  }
  if (tooltip_) {
    TOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    // hwnd and uId together identify the tool, so they must match the values it was added with.
    tool.hwnd = GetParent(hwnd_);
    tool.uId = reinterpret_cast<UINT_PTR>(hwnd_);
    tool.lpszText = hint_.data();
    SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    // An empty hint only switches the tooltip off; a later text switches it on again.
    SendMessageW(tooltip_, TTM_ACTIVATE, hint_.empty() ? FALSE : TRUE, 0);
  }
}

void Button::OnCommand(WORD code) {
  if (code == BN_CLICKED && onClick) {
    onClick();
  }
}

}  // namespace winui
