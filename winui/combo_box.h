// A drop-down list without typing (COMBOBOX, CBS_DROPDOWNLIST). Selecting from code does not raise
// onChange; only the user's choice does.
#pragma once
#include <functional>
#include <vector>

#include "winui/control.h"

namespace winui {

struct ComboBoxArgs {
  std::wstring name{};
  Rect bounds{};              // height: the selection field
  std::vector<std::wstring> items{};
  int dropDownHeight = 200;   // height of the opened list
  bool tabStop = true;
  bool visible = true;
  bool enabled = true;
  FontRef font{};
};

class ComboBox : public Control {
 public:
  ComboBox(Container& parent, const ComboBoxArgs& args);

  // Raised when the user picks another item (CBN_SELCHANGE).
  std::function<void()> onChange;

  void Clear();
  int Add(const std::wstring& item);  // returns the index
  int Count() const;
  std::wstring Item(int index) const;
  int Selected() const;  // -1: none
  void Select(int index);  // -1 clears; does not raise onChange
  std::wstring SelectedText() const;

  // The height is the selection field's; the opened list keeps its own height below it.
  void Resize(int width, int height) override;
  void SetBounds(const Rect& bounds) override;

 private:
  void OnCommand(WORD code) override;
  int dropDownHeight_ = 200;
};

}  // namespace winui
