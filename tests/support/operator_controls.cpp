// Reading and acting on controls of another process. Everything goes through messages the
// system marshals between processes, with a time bound so a hung program fails the test.
#include "operator.h"

namespace op {

namespace {

constexpr UINT kSendBound = 5000;

LRESULT Ask(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0, LRESULT fallback = -1) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kSendBound, &result)) {
    return fallback;
  }
  return static_cast<LRESULT>(result);
}

bool IsCombo(HWND window) { return _wcsicmp(ClassOf(window).c_str(), L"ComboBox") == 0; }

}  // namespace

std::vector<std::wstring> ItemsOf(HWND listOrCombo) {
  const bool combo = IsCombo(listOrCombo);
  LRESULT count = Ask(listOrCombo, combo ? CB_GETCOUNT : LB_GETCOUNT);
  std::vector<std::wstring> items;
  for (LRESULT i = 0; i < count; ++i) {
    LRESULT length = Ask(listOrCombo, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, i);
    if (length < 0) {
      break;
    }
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    LRESULT got = Ask(listOrCombo, combo ? CB_GETLBTEXT : LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()));
    text.resize(got < 0 ? 0 : static_cast<size_t>(got));
    items.push_back(text);
  }
  return items;
}

int SelectedIndex(HWND listOrCombo) {
  return static_cast<int>(Ask(listOrCombo, IsCombo(listOrCombo) ? CB_GETCURSEL : LB_GETCURSEL));
}

bool IsChecked(HWND button) { return Ask(button, BM_GETCHECK, 0, 0, BST_UNCHECKED) == BST_CHECKED; }

bool IsEnabled(HWND window) { return IsWindowEnabled(window) != FALSE; }

bool IsShown(HWND window) { return IsWindowVisible(window) != FALSE; }

bool IsReadOnly(HWND edit) { return (GetWindowLongW(edit, GWL_STYLE) & ES_READONLY) != 0; }

Box BoundsOnScreen(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return Box{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

Box BoundsInParent(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  HWND parent = (GetWindowLongW(window, GWL_STYLE) & WS_CHILD) ? GetParent(window) : nullptr;
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return Box{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

bool Click(HWND button) {
  if (!IsWindow(button) || !IsWindowEnabled(button) || !IsWindowVisible(button)) {
    return false;
  }
  // Posted, not sent: a click that opens a modal message box must not block the test.
  return PostMessageW(button, BM_CLICK, 0, 0) != FALSE;
}

bool SetText(HWND window, const std::wstring& text) {
  return Ask(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), FALSE) != FALSE;
}

bool TypeText(HWND edit, const std::wstring& text) {
  for (wchar_t c : text) {
    if (!PostMessageW(edit, WM_CHAR, c, 1)) {
      return false;
    }
  }
  return true;
}

bool SelectItem(HWND listOrCombo, int index) {
  const bool combo = IsCombo(listOrCombo);
  if (Ask(listOrCombo, combo ? CB_SETCURSEL : LB_SETCURSEL, index) != index) {
    return false;
  }
  // Setting the selection by message tells nobody; the user's choice notifies the parent.
  WORD code = combo ? CBN_SELCHANGE : LBN_SELCHANGE;
  return PostMessageW(GetParent(listOrCombo), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(listOrCombo), code),
                      reinterpret_cast<LPARAM>(listOrCombo)) != FALSE;
}

}  // namespace op
