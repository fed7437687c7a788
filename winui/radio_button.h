// A radio button (BUTTON, BS_AUTORADIOBUTTON). The radio buttons of one parent form one group.
#pragma once
#include <functional>

#include "winui/control.h"

namespace winui {

struct RadioButtonArgs {
  std::wstring name{};
  Rect bounds{};
  std::wstring text{};
  bool checked = false;
  bool tabStop = true;
  bool visible = true;
  bool enabled = true;
  FontRef font{};
};

class RadioButton : public Control {
 public:
  RadioButton(Container& parent, const RadioButtonArgs& args);

  std::function<void()> onClick;  // raised by the user's click

  bool IsChecked() const;
  void SetChecked(bool checked);  // unticks the other radio buttons of the parent; no onClick

 private:
  void OnCommand(WORD code) override;
};

}  // namespace winui
