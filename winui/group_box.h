// A group box (BUTTON, BS_GROUPBOX) that is the parent of its controls and hands their
// notifications to their callbacks.
#pragma once
#include "winui/control.h"

namespace winui {

struct GroupBoxArgs {
  std::wstring name{};
  Rect bounds{};
  std::wstring caption{};
  bool visible = true;
  bool enabled = true;
  FontRef font{};  // null: the parent's
};

class GroupBox : public Container {
 public:
  GroupBox(Container& parent, const GroupBoxArgs& args);
  ~GroupBox() override;

 private:
  static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                       DWORD_PTR data);
};

}  // namespace winui
