/*
 * Wraps an automatic check box and takes over its painting while it is disabled. CheckBoxProc sits
 * in front of the system's window procedure and passes on everything except that paint. The tick
 * is kept by the window, not the object, so IsChecked and PaintDisabled both ask for it by
 * message.
 */
#include "winui/check_box.h"

#include <commctrl.h>

namespace winui {

namespace {

// The box as the system draws it, then the caption in the grey of disabled text, on the
// background the parent gives its check boxes. Wine paints a disabled check box's caption through
// a monochrome DrawState path that leaves it out entirely, so the label "退避を行う" vanished.
void PaintDisabled(HWND hwnd) {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(hwnd, &ps);
  RECT client{};
  GetClientRect(hwnd, &client);
  // The parent picks the brush through its WM_CTLCOLORSTATIC handling; a null answer falls back to
  // the button face colour.
  HBRUSH brush = reinterpret_cast<HBRUSH>(
      SendMessageW(GetParent(hwnd), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd)));
  FillRect(dc, &client, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
  const int box = 13;
  // Centres the box vertically: a client height of 17 gives top 2 and bottom 15.
  const int top = (client.bottom - box) / 2;
  RECT boxRect{0, top, box, top + box};
  const bool checked = SendMessageW(hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
  DrawFrameControl(dc, &boxRect, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_INACTIVE | (checked ? DFCS_CHECKED : 0));
  const int length = GetWindowTextLengthW(hwnd);
  // One character more than the caption, for the terminator GetWindowTextW writes; the resize
  // below drops it.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  GetWindowTextW(hwnd, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(length));
  const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  RECT textRect{box + 4, 0, client.right, client.bottom};
  DrawTextW(dc, text.c_str(), length, &textRect, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, old);
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK CheckBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  switch (message) {
    case WM_PAINT:
      // An enabled box leaves the switch and is painted by DefSubclassProc.
      if (IsWindowEnabled(hwnd)) break;
      PaintDisabled(hwnd);
      return 0;
    // A change of state also changes who paints, so the whole window is redrawn.
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, TRUE);
      break;
    default:
      break;
  }
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

}  // namespace

CheckBox::CheckBox(Container& parent, const CheckBoxArgs& args) {
  CreateArgs create;
  create.className = L"BUTTON";
  create.name = args.name;
  create.text = args.text;
  create.bounds = args.bounds;
  create.style = BS_AUTOCHECKBOX;
  create.visible = args.visible;
  create.enabled = args.enabled;
  create.tabStop = args.tabStop;
  create.font = args.font;
  Create(&parent, create);
  SendMessageW(hwnd_, BM_SETCHECK, args.checked ? BST_CHECKED : BST_UNCHECKED, 0);
  // The procedure and the id 1 name this subclass; the destructor must pass the same pair.
  SetWindowSubclass(hwnd_, CheckBoxProc, 1, 0);
}

CheckBox::~CheckBox() {
  // Runs before the base destructor destroys the window. IsWindow covers a window already
  // destroyed, for instance along with its parent.
  if (hwnd_ && IsWindow(hwnd_)) RemoveWindowSubclass(hwnd_, CheckBoxProc, 1);
}

bool CheckBox::IsChecked() const { return SendMessageW(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void CheckBox::SetChecked(bool checked) {
  if (checked == IsChecked()) {
    return;
  }
  // BM_SETCHECK sends no BN_CLICKED, so the handler is called here directly.
  SendMessageW(hwnd_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  if (onClick) {
    onClick();
  }
}

void CheckBox::OnCommand(WORD code) {
  if (code == BN_CLICKED && onClick) {
    onClick();
  }
}

}  // namespace winui
