#include "winui/group_box.h"

#include <commctrl.h>

namespace winui {

GroupBox::GroupBox(Container& parent, const GroupBoxArgs& args) {
  CreateArgs create;
  create.className = L"BUTTON";
  create.name = args.name;
  create.text = args.caption;
  create.bounds = args.bounds;
  // Clip the children: the button class paints its whole client area when it repaints.
  create.style = BS_GROUPBOX | WS_CLIPCHILDREN;
  create.exStyle = WS_EX_CONTROLPARENT;
  create.visible = args.visible;
  create.enabled = args.enabled;
  create.font = args.font;
  Create(&parent, create);
  // The button class does not forward its children's notifications; the subclass routes them.
  SetWindowSubclass(hwnd_, &GroupBox::SubclassProc, 1, reinterpret_cast<DWORD_PTR>(this));
}

GroupBox::~GroupBox() {
  if (hwnd_ && IsWindow(hwnd_)) {
    RemoveWindowSubclass(hwnd_, &GroupBox::SubclassProc, 1);
  }
}

LRESULT CALLBACK GroupBox::SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                        DWORD_PTR data) {
  auto* box = reinterpret_cast<GroupBox*>(data);
  LRESULT result = 0;
  if (box->RouteChildMessage(message, wParam, lParam, result)) {
    return result;
  }
  if (message == WM_PAINT) {
    // Transparent labels are drawn by their parent (label.cpp), after the frame.
    LRESULT painted = DefSubclassProc(hwnd, message, wParam, lParam);
    HDC dc = GetDC(hwnd);
    box->PaintTransparentLabels(dc);
    ReleaseDC(hwnd, dc);
    return painted;
  }
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

}  // namespace winui
