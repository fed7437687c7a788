// A panel: a plain child window of our own class with a background colour and an optional raised
// bevel. It holds controls and hands their notifications to their callbacks.
#pragma once
#include "winui/control.h"

namespace winui {

struct PanelArgs {
  std::wstring name{};
  Rect bounds{};
  Colour colour = kButtonFace;
  bool bevel = true;  // raised three-dimensional edge
  bool visible = true;
  bool enabled = true;
  FontRef font{};  // null: the parent's
};

class Panel : public Container {
 public:
  Panel(Container& parent, const PanelArgs& args);
  ~Panel() override;
  void SetColour(Colour colour);

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  HBRUSH ChildBackground(HDC dc) override;
  Colour colour_ = kButtonFace;
  HBRUSH brush_ = nullptr;
  bool bevel_ = true;
};

}  // namespace winui
