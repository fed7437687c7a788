/*
 * Runs a child window that paints its own background and passes its controls' messages on. The
 * constructor registers the window class once, makes the brush and creates the window; WindowProc
 * then finds the object from the handle for each message. The brush is shared by the panel's
 * erasing and by ChildBackground, so it has to outlive the window.
 */
#include "winui/panel.h"

namespace winui {

namespace {
constexpr wchar_t kPanelClass[] = L"WinUiPanel";
}

Panel::Panel(Container& parent, const PanelArgs& args) : colour_(args.colour), bevel_(args.bevel) {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &Panel::WindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kPanelClass;
    RegisterClassExW(&wc);
    return true;
  }();
  (void)registered;
  // The brush comes before Create because a visible window may be erased as soon as it exists.
  brush_ = CreateSolidBrush(ResolveColour(colour_));
  CreateArgs create;
  create.className = kPanelClass;
  create.name = args.name;
  create.bounds = args.bounds;
  create.style = WS_CLIPSIBLINGS;
  // Dialog navigation (Tab) walks into the panel's controls.
  create.exStyle = WS_EX_CONTROLPARENT;
  create.visible = args.visible;
  create.enabled = args.enabled;
  create.font = args.font;
  Create(&parent, create);
}

Panel::~Panel() {
  // Destroy the window while the object is still a Panel and its brush still valid, since
  // WindowProc may run during the call.
  if (hwnd_ && IsWindow(hwnd_)) {
    DestroyWindow(hwnd_);
  }
  hwnd_ = nullptr;
  DeleteObject(brush_);
}

void Panel::SetColour(Colour colour) {
  colour_ = colour;
  HBRUSH old = brush_;
  brush_ = CreateSolidBrush(ResolveColour(colour));
  DeleteObject(old);
  Repaint();
}

// The brush stays the panel's property; the caller must not delete it.
HBRUSH Panel::ChildBackground(HDC dc) {
  SetBkColor(dc, ResolveColour(colour_));
  return brush_;
}

LRESULT CALLBACK Panel::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    AttachDuringCreate(hwnd, static_cast<Control*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
  }
  auto* panel = dynamic_cast<Panel*>(ControlFromHandle(hwnd));
  if (!panel) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  LRESULT result = 0;
  // Child messages get the first chance; a handled one returns its own result.
  if (panel->RouteChildMessage(message, wParam, lParam, result)) {
    return result;
  }
  switch (message) {
    case WM_ERASEBKGND: {
      RECT r{};
      GetClientRect(hwnd, &r);
      FillRect(reinterpret_cast<HDC>(wParam), &r, panel->brush_);
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      // BeginPaint sends any pending WM_ERASEBKGND, so the bevel and labels land on the fresh
      // background.
      HDC dc = BeginPaint(hwnd, &ps);
      if (panel->bevel_) {
        RECT r{};
        GetClientRect(hwnd, &r);
        DrawEdge(dc, &r, BDR_RAISEDOUTER, BF_RECT);
      }
      panel->PaintTransparentLabels(dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

}  // namespace winui
