// A list box (LISTBOX) with a fixed item height.
#pragma once
#include <functional>
#include <vector>

#include "winui/control.h"

namespace winui {

struct ListBoxArgs {
  std::wstring name{};
  Rect bounds{};
  std::vector<std::wstring> items{};
  int itemHeight = 0;  // 0: the font's
  bool tabStop = true;
  bool visible = true;
  bool enabled = true;
  FontRef font{};
};

class ListBox : public Control {
 public:
  ListBox(Container& parent, const ListBoxArgs& args);

  // Raised when the user selects another item (LBN_SELCHANGE).
  std::function<void()> onChange;

  void Clear();
  int Add(const std::wstring& item);
  int Count() const;
  std::wstring Item(int index) const;
  int Selected() const;
  void Select(int index);  // does not raise onChange
  void SetItemHeight(int pixels);

 private:
  void OnCommand(WORD code) override;
  int itemHeight_ = 0;
};

}  // namespace winui
