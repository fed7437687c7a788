// A push button (BUTTON) with an optional hint shown as a tooltip.
#pragma once
#include <functional>

#include "winui/control.h"

namespace winui {

struct ButtonArgs {
  std::wstring name{};
  Rect bounds{};
  std::wstring text{};
  std::wstring hint{};  // tooltip text; empty: none
  bool tabStop = true;
  bool visible = true;
  bool enabled = true;
  FontRef font{};
};

class Button : public Control {
 public:
  Button(Container& parent, const ButtonArgs& args);
  ~Button() override;

  std::function<void()> onClick;

  void SetHint(const std::wstring& hint);
  const std::wstring& Hint() const { return hint_; }

 private:
  void OnCommand(WORD code) override;
  std::wstring hint_;
  HWND tooltip_ = nullptr;
};

}  // namespace winui
