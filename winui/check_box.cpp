#include "winui/check_box.h"

namespace winui {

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
}

bool CheckBox::IsChecked() const { return SendMessageW(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void CheckBox::SetChecked(bool checked) {
  if (checked == IsChecked()) {
    return;
  }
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
