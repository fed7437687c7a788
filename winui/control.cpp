#include "winui/control.h"

#include <vector>

#include "winui/label.h"

namespace winui {

namespace {
// The property that ties a window to its object; properties survive class changes and subclassing.
constexpr wchar_t kObjectProperty[] = L"WinUi.Control";
}  // namespace

COLORREF ResolveColour(Colour colour) {
  if (colour & 0x80000000u) {
    return GetSysColor(static_cast<int>(colour & 0xFFu));
  }
  return colour;
}

Control* ControlFromHandle(HWND hwnd) {
  if (!hwnd) {
    return nullptr;
  }
  return static_cast<Control*>(GetPropW(hwnd, kObjectProperty));
}

Control::~Control() {
  if (hwnd_ && IsWindow(hwnd_)) {
    RemovePropW(hwnd_, kObjectProperty);
    DestroyWindow(hwnd_);
  }
}

void Control::Create(Container* parent, const CreateArgs& args) {
  parent_ = parent;
  name_ = args.name;
  id_ = args.id ? args.id : ControlId(args.name);
  font_ = args.font ? args.font : (parent && parent->font_ ? parent->font_ : MakeFont());
  DWORD style = args.style;
  if (parent) {
    style |= WS_CHILD;
  }
  if (args.visible) {
    style |= WS_VISIBLE;
  }
  if (args.tabStop) {
    style |= WS_TABSTOP;
  }
  if (!args.enabled) {
    style |= WS_DISABLED;
  }
  HWND parentWindow = parent ? parent->hwnd_ : args.owner;
  // Top-level windows take no id: hMenu would be read as a menu handle.
  HMENU menuOrId = parent ? reinterpret_cast<HMENU>(static_cast<INT_PTR>(id_)) : nullptr;
  hwnd_ = CreateWindowExW(args.exStyle, args.className, args.text.c_str(), style, args.bounds.left,
                          args.bounds.top, args.bounds.width, args.bounds.height, parentWindow, menuOrId,
                          GetModuleHandleW(nullptr), this);
  if (!hwnd_) {
    return;
  }
  SetPropW(hwnd_, kObjectProperty, this);
  SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font_->Handle()), FALSE);
  if (parent && !name_.empty()) {
    RefuseDuplicateId();
  }
}

// Two controls of one form with one id would make finding a control by id ambiguous for the
// operator library and misroute the dialog manager's clicks; the program stops at the first
// creation of such a form, so the clash cannot go unnoticed (rename or give an explicit id).
void Control::RefuseDuplicateId() const {
  HWND root = GetAncestor(hwnd_, GA_ROOT);
  std::vector<HWND> pending{root};
  while (!pending.empty()) {
    HWND window = pending.back();
    pending.pop_back();
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      if (child != hwnd_ && GetDlgCtrlID(child) == id_) {
        FatalAppExitW(0, (L"winui: the control id of " + name_ + L" is taken on this form").c_str());
      }
      pending.push_back(child);
    }
  }
}

void Control::AttachDuringCreate(HWND hwnd, Control* self) {
  self->hwnd_ = hwnd;
  SetPropW(hwnd, kObjectProperty, self);
}

void Control::SetVisible(bool visible) {
  ShowWindow(hwnd_, visible ? SW_SHOWNA : SW_HIDE);
  RefreshParentBehind();
}

// A transparent control is drawn by its parent, which Windows does not repaint when the child
// appears or moves; ask for it.
void Control::RefreshParentBehind() {
  if (!(GetWindowLongW(hwnd_, GWL_EXSTYLE) & WS_EX_TRANSPARENT)) {
    return;
  }
  HWND parent = GetParent(hwnd_);
  Rect b = Bounds();
  RECT r{b.left, b.top, b.left + b.width, b.top + b.height};
  RedrawWindow(parent, &r, nullptr, RDW_INVALIDATE | RDW_ERASE);
}

bool Control::IsVisible() const { return (GetWindowLongW(hwnd_, GWL_STYLE) & WS_VISIBLE) != 0; }

void Control::SetEnabled(bool enabled) { EnableWindow(hwnd_, enabled ? TRUE : FALSE); }

bool Control::IsEnabled() const { return IsWindowEnabled(hwnd_) != FALSE; }

void Control::Move(int left, int top) {
  SetWindowPos(hwnd_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  RefreshParentBehind();
}

void Control::Resize(int width, int height) {
  SetWindowPos(hwnd_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  RefreshParentBehind();
}

void Control::SetBounds(const Rect& bounds) {
  SetWindowPos(hwnd_, nullptr, bounds.left, bounds.top, bounds.width, bounds.height,
               SWP_NOZORDER | SWP_NOACTIVATE);
  RefreshParentBehind();
}

Rect Control::Bounds() const {
  RECT r{};
  GetWindowRect(hwnd_, &r);
  // A top-level window's bounds are screen coordinates.
  HWND parent = (GetWindowLongW(hwnd_, GWL_STYLE) & WS_CHILD) ? GetParent(hwnd_) : nullptr;
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return Rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

std::wstring Control::Text() const {
  int length = GetWindowTextLengthW(hwnd_);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  int got = GetWindowTextW(hwnd_, text.data(), length + 1);
  text.resize(static_cast<size_t>(got < 0 ? 0 : got));
  return text;
}

void Control::SetText(const std::wstring& text) { SetWindowTextW(hwnd_, text.c_str()); }

void Control::SetFont(FontRef font) {
  if (!font) {
    return;
  }
  font_ = std::move(font);
  SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font_->Handle()), TRUE);
}

void Control::BringToFront() {
  // Already in front: nothing moves and nothing needs painting. Callers bring a panel forward
  // each time they show it, and a forced repaint of it and its children costs milliseconds.
  if (GetWindow(hwnd_, GW_HWNDFIRST) == hwnd_) {
    return;
  }
  SetWindowPos(hwnd_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  Repaint();
}

void Control::SendToBack() {
  SetWindowPos(hwnd_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  Repaint();
}

void Control::SetFocus() { ::SetFocus(hwnd_); }

void Control::Repaint() {
  RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

bool Container::RouteChildMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (message) {
    case WM_COMMAND: {
      auto child = reinterpret_cast<HWND>(lParam);
      Control* control = nullptr;
      if (child) {
        control = ControlFromHandle(child);
      } else if (HIWORD(wParam) == BN_CLICKED) {
        // The dialog manager reports Enter on a push button without the button's handle when
        // the button sits in a panel; find it by id.
        control = FindById(LOWORD(wParam));
      }
      if (!control || control == this) {
        return false;
      }
      control->OnCommand(HIWORD(wParam));
      result = 0;
      return true;
    }
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      Control* control = header ? ControlFromHandle(header->hwndFrom) : nullptr;
      if (!control || control == this) {
        return false;
      }
      result = control->OnNotify(*header);
      return true;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN: {
      auto dc = reinterpret_cast<HDC>(wParam);
      Control* control = ControlFromHandle(reinterpret_cast<HWND>(lParam));
      HBRUSH brush = control && control != this ? control->OnColour(dc) : nullptr;
      // Static texts, group boxes, check boxes and radio buttons show their parent's colour.
      if (!brush && (message == WM_CTLCOLORSTATIC || message == WM_CTLCOLORBTN)) {
        brush = ChildBackground(dc);
      }
      if (!brush) {
        return false;
      }
      result = reinterpret_cast<LRESULT>(brush);
      return true;
    }
    default:
      return false;
  }
}

HBRUSH Container::ChildBackground(HDC dc) {
  Container* parent = Parent();
  return parent ? parent->ChildBackground(dc) : nullptr;
}

Control* Container::FindById(int id) {
  HWND found = nullptr;
  std::vector<HWND> pending{hwnd_};
  while (!pending.empty() && !found) {
    HWND window = pending.back();
    pending.pop_back();
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      if (GetDlgCtrlID(child) == id) {
        found = child;
        break;
      }
      pending.push_back(child);
    }
  }
  return ControlFromHandle(found);
}

void Container::PaintTransparentLabels(HDC dc) {
  // Bottom of the z-order first, so a label in front paints over the one behind it.
  for (HWND child = GetWindow(hwnd_, GW_CHILD) ? GetWindow(GetWindow(hwnd_, GW_CHILD), GW_HWNDLAST) : nullptr;
       child; child = GetWindow(child, GW_HWNDPREV)) {
    if (!(GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE)) {
      continue;
    }
    if (auto* label = dynamic_cast<Label*>(ControlFromHandle(child))) {
      label->PaintOnParent(dc);
    }
  }
}

}  // namespace winui
