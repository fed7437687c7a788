/*
 * Shows text in a STATIC window in one of two ways. An opaque label paints itself and gets its
 * colours from OnColour. A transparent one has a subclass that suppresses its painting;
 * EraseBehind invalidates its rectangle on the parent, whose paint then draws the text through
 * PaintOnParent. Changes to text, font or colour of a transparent label therefore go through
 * EraseBehind, and an auto-sized label is measured again by FitToText.
 */
#include "winui/label.h"

#include <commctrl.h>

namespace winui {

namespace {

// A transparent label's own window draws nothing: its parent draws the text in z-order (see
// PaintOnParent), so overlapping transparent labels (a title over its shadow) stack correctly,
// which sibling windows painting themselves in any order cannot guarantee.
LRESULT CALLBACK TransparentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  switch (message) {
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      // BeginPaint and EndPaint clear the update region; without them WM_PAINT would keep coming.
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    default:
      return DefSubclassProc(hwnd, message, wParam, lParam);
  }
}

UINT DrawFlags(LONG style) {
  UINT flags = DT_NOPREFIX;
  switch (style & SS_TYPEMASK) {
    case SS_CENTER:
      flags |= DT_CENTER | DT_WORDBREAK;
      break;
    case SS_RIGHT:
      flags |= DT_RIGHT | DT_WORDBREAK;
      break;
    case SS_LEFTNOWORDWRAP:
      flags |= DT_LEFT;
      break;
    default:
      flags |= DT_LEFT | DT_WORDBREAK;
      break;
  }
  return flags;
}

}  // namespace

Label::Label(Container& parent, const LabelArgs& args)
    : autoSize_(args.autoSize),
      wordWrap_(args.wordWrap),
      transparent_(args.transparent),
      colour_(args.colour),
      background_(args.background) {
  DWORD align = args.align == Align::Centre ? SS_CENTER : args.align == Align::Right ? SS_RIGHT : SS_LEFT;
  // Of the three alignments only left has a STATIC style without wrapping, so centred and
  // right-aligned text can still wrap in a fixed-size label.
  if (!args.wordWrap && args.align == Align::Left) {
    align = SS_LEFTNOWORDWRAP;
  }
  CreateArgs create;
  create.className = L"STATIC";
  create.name = args.name;
  create.text = args.text;
  create.bounds = args.bounds;
  create.style = align | SS_NOPREFIX;
  create.exStyle = args.transparent ? WS_EX_TRANSPARENT : 0;
  create.visible = args.visible;
  create.enabled = args.enabled;
  create.font = args.font;
  Create(&parent, create);
  if (background_ != kParentColour) {
    brush_ = CreateSolidBrush(ResolveColour(background_));
  }
  if (transparent_) {
    SetWindowSubclass(hwnd_, TransparentProc, 1, 0);
  }
  if (autoSize_) {
    FitToText();
  }
}

Label::~Label() {
  if (hwnd_ && IsWindow(hwnd_)) {
    if (transparent_) {
      RemoveWindowSubclass(hwnd_, TransparentProc, 1);
    }
    // Needs the window for its parent and bounds, so it comes before DestroyWindow.
    EraseBehind();
    DestroyWindow(hwnd_);
  }
  hwnd_ = nullptr;
  if (brush_) {
    DeleteObject(brush_);
  }
}

void Label::SetText(const std::wstring& text) {
  // The old and the new area are both erased, because an auto-sized label may change size: going
  // from 80 to 30 pixels wide, the second call alone would leave 50 pixels of old text.
  if (transparent_) {
    EraseBehind();
  }
  Control::SetText(text);
  if (autoSize_) {
    FitToText();
  }
  if (transparent_) {
    EraseBehind();
  }
}

void Label::SetFont(FontRef font) {
  if (transparent_) {
    EraseBehind();
  }
  Control::SetFont(std::move(font));
  if (autoSize_) {
    FitToText();
  }
  Repaint();
}

void Label::SetColour(Colour colour) {
  colour_ = colour;
  Repaint();
}

void Label::Repaint() {
  if (transparent_) {
    EraseBehind();
    // Paints now instead of waiting for the queue; the parent's paint draws the label.
    if (HWND parent = GetParent(hwnd_)) {
      UpdateWindow(parent);
    }
    return;
  }
  Control::Repaint();
}

HBRUSH Label::OnColour(HDC dc) {
  SetTextColor(dc, ResolveColour(colour_));
  if (!brush_) {
    return nullptr;  // the parent's colour
  }
  SetBkColor(dc, ResolveColour(background_));
  return brush_;
}

void Label::FitToText() {
  std::wstring text = Text();
  HDC screen = GetDC(nullptr);
  HGDIOBJ old = SelectObject(screen, GetFont()->Handle());
  Rect bounds = Bounds();
  // Without wrapping the width starts at 0 and DT_CALCRECT widens it to the text; with wrapping
  // the present width is the limit and the height follows the lines.
  RECT r{0, 0, wordWrap_ ? bounds.width : 0, 0};
  UINT flags = DT_CALCRECT | DT_NOPREFIX | (wordWrap_ ? DT_WORDBREAK : 0);
  // Keeps an empty label one line high.
  if (text.empty()) {
    TEXTMETRICW metrics{};
    GetTextMetricsW(screen, &metrics);
    r.bottom = metrics.tmHeight;
    if (!wordWrap_) {
      r.right = 0;
    }
  } else {
    DrawTextW(screen, text.c_str(), static_cast<int>(text.size()), &r, flags);
  }
  SelectObject(screen, old);
  ReleaseDC(nullptr, screen);
  Resize(wordWrap_ ? bounds.width : r.right - r.left, r.bottom - r.top);
}

void Label::EraseBehind() {
  HWND parent = GetParent(hwnd_);
  if (!parent) {
    return;
  }
  Rect b = Bounds();
  RECT r{b.left, b.top, b.left + b.width, b.top + b.height};
  // The parent repaints its background and its transparent labels there; children stay as drawn.
  RedrawWindow(parent, &r, nullptr, RDW_INVALIDATE | RDW_ERASE);
}

void Label::PaintOnParent(HDC dc) {
  std::wstring text = Text();
  Rect b = Bounds();
  RECT r{b.left, b.top, b.left + b.width, b.top + b.height};
  // The dc belongs to the parent's paint, so font, background mode and text colour are put back
  // afterwards.
  int saved = SaveDC(dc);
  SelectObject(dc, GetFont()->Handle());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ResolveColour(IsEnabled() ? colour_ : SystemColour(COLOR_GRAYTEXT)));
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DrawFlags(GetWindowLongW(hwnd_, GWL_STYLE)));
  RestoreDC(dc, saved);
}

}  // namespace winui
