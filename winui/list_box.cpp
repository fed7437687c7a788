/*
 * Passes list operations straight to a LISTBOX window, which holds the items and the selection;
 * only the item height is also kept here.
 */
#include "winui/list_box.h"

#include "winui/item_text.h"

namespace winui {

ListBox::ListBox(Container& parent, const ListBoxArgs& args) : itemHeight_(args.itemHeight) {
  CreateArgs create;
  create.className = L"LISTBOX";
  create.name = args.name;
  create.bounds = args.bounds;
  // Exact height as placed: no shrinking to whole items.
  create.style = LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL;
  create.exStyle = WS_EX_CLIENTEDGE;
  create.visible = args.visible;
  create.enabled = args.enabled;
  create.tabStop = args.tabStop;
  create.font = args.font;
  Create(&parent, create);
  if (itemHeight_ > 0) {
    SetItemHeight(itemHeight_);
  }
  for (const auto& item : args.items) {
    Add(item);
  }
}

void ListBox::Clear() { SendMessageW(hwnd_, LB_RESETCONTENT, 0, 0); }

// The style has no LBS_SORT, so items are appended and the result is the new index; a negative
// result means the item was not added.
int ListBox::Add(const std::wstring& item) {
  return static_cast<int>(SendMessageW(hwnd_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str())));
}

int ListBox::Count() const { return static_cast<int>(SendMessageW(hwnd_, LB_GETCOUNT, 0, 0)); }

std::wstring ListBox::Item(int index) const { return ItemText(hwnd_, LB_GETTEXTLEN, LB_GETTEXT, index); }

// Gives -1 (LB_ERR) when nothing is selected.
int ListBox::Selected() const { return static_cast<int>(SendMessageW(hwnd_, LB_GETCURSEL, 0, 0)); }

void ListBox::Select(int index) { SendMessageW(hwnd_, LB_SETCURSEL, index, 0); }

void ListBox::SetItemHeight(int pixels) {
  itemHeight_ = pixels;
  // All items share one height here, so the item index is 0; the message itself does not redraw
  // the list.
  SendMessageW(hwnd_, LB_SETITEMHEIGHT, 0, MAKELPARAM(pixels, 0));
  InvalidateRect(hwnd_, nullptr, TRUE);
}

void ListBox::OnCommand(WORD code) {
  if (code == LBN_SELCHANGE && onChange) {
    onChange();
  }
}

}  // namespace winui
