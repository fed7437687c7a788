/*
 * Wraps a system radio button, which handles user clicks itself, while SetChecked clears the
 * siblings by hand when code ticks a button.
 */
#include "winui/radio_button.h"

namespace winui {

RadioButton::RadioButton(Container& parent, const RadioButtonArgs& args) {
  CreateArgs create;
  create.className = L"BUTTON";
  create.name = args.name;
  create.text = args.text;
  create.bounds = args.bounds;
  create.style = BS_AUTORADIOBUTTON;
  create.visible = args.visible;
  create.enabled = args.enabled;
  create.tabStop = args.tabStop;
  create.font = args.font;
  Create(&parent, create);
  // Needs the window from Create, as the tick is kept there and not in a field.
  if (args.checked) {
    SetChecked(true);
  }
}

bool RadioButton::IsChecked() const { return SendMessageW(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void RadioButton::SetChecked(bool checked) {
  if (checked) {
    // BM_SETCHECK alone leaves the others ticked; the parent's radio buttons form one group.
    for (HWND sibling = GetWindow(GetParent(hwnd_), GW_CHILD); sibling; sibling = GetWindow(sibling, GW_HWNDNEXT)) {
      // The button type is a number in the low style bits, not separate flags, so the whole masked
      // field is compared.
      if (sibling != hwnd_ && (GetWindowLongW(sibling, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON) {
        SendMessageW(sibling, BM_SETCHECK, BST_UNCHECKED, 0);
      }
    }
  }
  SendMessageW(hwnd_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void RadioButton::OnCommand(WORD code) {
  // Other notification codes are ignored.
  if (code == BN_CLICKED && onClick) {
    onClick();
  }
}

}  // namespace winui
