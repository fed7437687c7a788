/*
 * Wraps a one-line EDIT window: the constructor makes the background brush and then the window,
 * and the window's colour requests and notifications come back to OnColour and OnCommand.
 */
#include "winui/edit.h"

namespace winui {

Edit::Edit(Container& parent, const EditArgs& args) : colour_(args.colour), textColour_(args.textColour) {
  brush_ = CreateSolidBrush(ResolveColour(colour_));
  CreateArgs create;
  create.className = L"EDIT";
  create.name = args.name;
  create.text = args.text;
  create.bounds = args.bounds;
  create.style = ES_AUTOHSCROLL | ES_LEFT | (args.readOnly ? ES_READONLY : 0);
  create.exStyle = WS_EX_CLIENTEDGE;
  create.visible = args.visible;
  create.enabled = args.enabled;
  create.tabStop = args.tabStop;
  create.font = args.font;
  Create(&parent, create);
}

Edit::~Edit() {
  if (hwnd_ && IsWindow(hwnd_)) {
    DestroyWindow(hwnd_);
  }
  hwnd_ = nullptr;
  // Goes after the window, which paints with this brush for as long as it exists.
  DeleteObject(brush_);
}

void Edit::SetReadOnly(bool readOnly) {
  SendMessageW(hwnd_, EM_SETREADONLY, readOnly ? TRUE : FALSE, 0);
  Repaint();
}

// Read from the window style, which EM_SETREADONLY updates, so no second copy of the state can
// drift.
bool Edit::IsReadOnly() const { return (GetWindowLongW(hwnd_, GWL_STYLE) & ES_READONLY) != 0; }

void Edit::OnCommand(WORD code) {
  if (code == EN_CHANGE && onChange) {
    onChange();
  }
}

// Read-only and disabled edits ask with WM_CTLCOLORSTATIC, editable ones with WM_CTLCOLOREDIT;
// both come here, so switching read-only keeps the colours.
HBRUSH Edit::OnColour(HDC dc) {
  SetTextColor(dc, ResolveColour(IsEnabled() ? textColour_ : SystemColour(COLOR_GRAYTEXT)));
  SetBkColor(dc, ResolveColour(colour_));
  return brush_;
}

}  // namespace winui
