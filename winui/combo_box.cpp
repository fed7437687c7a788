/*
 * Wraps a drop-down list whose items and selection live in the window and are read by message.
 * Callers give the height of the closed field; the constructor, Resize and SetBounds each add
 * dropDownHeight_ before the window sees it.
 */
#include "winui/combo_box.h"

#include "winui/item_text.h"

namespace winui {

ComboBox::ComboBox(Container& parent, const ComboBoxArgs& args) : dropDownHeight_(args.dropDownHeight) {
  CreateArgs create;
  create.className = L"COMBOBOX";
  create.name = args.name;
  Rect bounds = args.bounds;
  // The window's height includes the opened list; the closed field takes the font's height.
  bounds.height += args.dropDownHeight;
  create.bounds = bounds;
  create.style = CBS_DROPDOWNLIST | WS_VSCROLL;
  create.visible = args.visible;
  create.enabled = args.enabled;
  create.tabStop = args.tabStop;
  create.font = args.font;
  Create(&parent, create);
  // Items can only go in once the window exists. None is selected until Select or the user picks
  // one.
  for (const auto& item : args.items) {
    Add(item);
  }
}

void ComboBox::Clear() { SendMessageW(hwnd_, CB_RESETCONTENT, 0, 0); }

// The style has no CBS_SORT, so an item goes to the end and its index is the previous count.
// Failure gives a negative value.
int ComboBox::Add(const std::wstring& item) {
  return static_cast<int>(SendMessageW(hwnd_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str())));
}

int ComboBox::Count() const { return static_cast<int>(SendMessageW(hwnd_, CB_GETCOUNT, 0, 0)); }

std::wstring ComboBox::Item(int index) const { return ItemText(hwnd_, CB_GETLBTEXTLEN, CB_GETLBTEXT, index); }

int ComboBox::Selected() const { return static_cast<int>(SendMessageW(hwnd_, CB_GETCURSEL, 0, 0)); }

// CB_SETCURSEL sends no CBN_SELCHANGE, so a selection from code raises no onChange.
void ComboBox::Select(int index) { SendMessageW(hwnd_, CB_SETCURSEL, index, 0); }

std::wstring ComboBox::SelectedText() const {
  int index = Selected();
  // Without a selection the index is -1, which becomes an empty string instead of a lookup.
  return index < 0 ? std::wstring() : Item(index);
}

// With a 200-pixel list, a height of 24 sets the window to 224.
void ComboBox::Resize(int width, int height) { Control::Resize(width, height + dropDownHeight_); }

void ComboBox::SetBounds(const Rect& bounds) {
  Control::SetBounds(Rect{bounds.left, bounds.top, bounds.width, bounds.height + dropDownHeight_});
}

void ComboBox::OnCommand(WORD code) {
  if (code == CBN_SELCHANGE && onChange) {
    onChange();
  }
}

}  // namespace winui
