// A check box (BUTTON, BS_AUTOCHECKBOX). A disabled one is drawn by the control itself: Wine's
// button draws no caption at all for a disabled check box.
#pragma once
#include <functional>

#include "winui/control.h"

namespace winui {

struct CheckBoxArgs {
  std::wstring name{};
  Rect bounds{};
  std::wstring text{};
  bool checked = false;
  bool tabStop = true;
  bool visible = true;
  bool enabled = true;
  FontRef font{};
};

class CheckBox : public Control {
 public:
  CheckBox(Container& parent, const CheckBoxArgs& args);
  ~CheckBox() override;

  // Raised after the state changed: by the user's click, and by SetChecked when the state changes
  // (forms rely on unticking from code running the same handler).
  std::function<void()> onClick;

  bool IsChecked() const;
  void SetChecked(bool checked);

 private:
  void OnCommand(WORD code) override;
};

}  // namespace winui
