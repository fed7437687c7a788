/*
 * Runs top-level windows and the thread's message flow. RunMessageLoop and ProcessMessages both
 * hand messages to Dispatch, which offers them to key preview, then to dialog navigation, and
 * dispatches what neither consumed. WindowProc finds the Form behind a handle, and HandleMessage
 * lets child notifications go to their controls before it treats the form's own messages. Close
 * does not destroy anything: it sets closed_, which the loop tests, and hides the windows, while
 * the destructor ends them.
 */
#include "winui/form.h"

#include <commctrl.h>

namespace winui {

namespace {

constexpr wchar_t kFormClass[] = L"WinUiForm";
constexpr wchar_t kApplicationClass[] = L"WinUiApplication";
// One message per call given to Post.
constexpr UINT kPostedCall = WM_APP + 0x100;

// A message may be for any child, so the lookup uses the top-level window above it. The result is
// null for no window and for a root that is not a Form, and PreTranslate then leaves the message
// alone.
Form* FormOf(HWND hwnd) {
  HWND root = hwnd ? GetAncestor(hwnd, GA_ROOT) : nullptr;
  return dynamic_cast<Form*>(ControlFromHandle(root));
}

// Key preview and dialog navigation for every message taken from the queue, in the main loop and
// in ProcessMessages alike. Returns true when the message was consumed.
bool PreTranslate(MSG& msg) {
  Form* form = FormOf(msg.hwnd);
  if (!form) {
    return false;
  }
  if ((msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) && form->KeyPreview() && form->onKeyDown) {
    // GetKeyState is the keyboard state as of this message, which is what the operator held.
    KeyEvent event{static_cast<UINT>(msg.wParam), GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_CONTROL) < 0,
                   GetKeyState(VK_MENU) < 0};
    // A swallowed key skips navigation and TranslateMessage too, so no WM_CHAR follows from it.
    if (form->onKeyDown(event)) {
      return true;
    }
  }
  // Tab and arrow navigation between the controls, through panels and group boxes.
  return IsDialogMessageW(form->Handle(), &msg) != FALSE;
}

void Dispatch(MSG& msg) {
  if (!PreTranslate(msg)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace

void InitCommonControls() {
  static const bool done = [] {
    INITCOMMONCONTROLSEX init{sizeof(init), ICC_ANIMATE_CLASS | ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    return InitCommonControlsEx(&init) != FALSE;
  }();
  (void)done;
}

ScreenSize GetScreenSize() { return ScreenSize{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

Form::Form(const FormArgs& args) : background_(args.background), keyPreview_(args.keyPreview) {
  InitCommonControls();
  HINSTANCE instance = GetModuleHandleW(nullptr);
  static const bool registered = [instance] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &Form::WindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kFormClass;
    RegisterClassExW(&wc);
    WNDCLASSEXW app{};
    app.cbSize = sizeof(app);
    app.lpfnWndProc = DefWindowProcW;
    app.hInstance = instance;
    app.lpszClassName = kApplicationClass;
    RegisterClassExW(&app);
    return true;
  }();
  (void)registered;
  brush_ = CreateSolidBrush(ResolveColour(background_));

  HICON icon = args.iconResource
                   ? static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(args.iconResource), IMAGE_ICON, 0, 0,
                                                   LR_DEFAULTSIZE | LR_SHARED))
                   : nullptr;
  if (!args.applicationTitle.empty()) {
    // The task bar shows unowned windows: an invisible-sized owner carries the application title,
    // and the form, owned by it, gets no button of its own.
    ScreenSize screen = GetScreenSize();
    appWindow_ = CreateWindowExW(0, kApplicationClass, args.applicationTitle.c_str(),
                                 WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, screen.width / 2,
                                 screen.height / 2, 0, 0, nullptr, nullptr, instance, nullptr);
    if (icon) {
      SendMessageW(appWindow_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    }
  }

  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPSIBLINGS;
  const DWORD exStyle = WS_EX_CONTROLPARENT | WS_EX_DLGMODALFRAME;
  Rect bounds = args.bounds;
  if (args.clientSize) {
    RECT r{0, 0, bounds.width, bounds.height};
    AdjustWindowRectEx(&r, style, FALSE, exStyle);
    // AdjustWindowRectEx moves r.left and r.top below zero, so the outer size is a difference:
    // with -3 and 203, a client width of 200 becomes 206.
    bounds.width = r.right - r.left;
    bounds.height = r.bottom - r.top;
  }
  FontRef font = MakeFont(args.font);
  CreateArgs create;
  create.className = kFormClass;
  create.name = args.name;
  create.text = args.caption;
  create.bounds = bounds;
  create.style = style;
  create.exStyle = exStyle;
  // Stays hidden until ShowForm, so the placement below and the adding of controls happen unseen.
  create.visible = false;
  create.font = font;
  create.owner = appWindow_;
  Create(nullptr, create);
  if (icon) {
    SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  }
  if (args.placement == Placement::FullScreen) {
    FillScreen();
  } else if (args.placement == Placement::Centred) {
    CentreOnScreen();
  }
}

Form::~Form() {
  // The form goes before its owner, because destroying an owner also destroys the windows it owns.
  if (hwnd_ && IsWindow(hwnd_)) {
    DestroyWindow(hwnd_);
  }
  hwnd_ = nullptr;
  if (appWindow_) {
    DestroyWindow(appWindow_);
  }
  DeleteObject(brush_);
}

void Form::ShowForm() {
  if (appWindow_) {
    ShowWindow(appWindow_, SW_SHOWNA);
  }
  ShowWindow(hwnd_, SW_SHOW);
  SetForegroundWindow(hwnd_);
  UpdateWindow(hwnd_);
}

void Form::Close() {
  // Set before onClose runs, so IsClosed is already true inside the callback.
  closed_ = true;
  if (onClose) {
    onClose();
  }
  ShowWindow(hwnd_, SW_HIDE);
  if (appWindow_) {
    ShowWindow(appWindow_, SW_HIDE);
  }
  // Wakes RunMessageLoop, which may be waiting in GetMessage.
  PostMessageW(hwnd_, WM_NULL, 0, 0);
}

// Each successful post adds one kPostedCall and one queue entry, and HandleMessage takes one entry
// per message, so calls run in the order given. The call is stored only after the post succeeds;
// otherwise a call that ran at once would stay queued and run again later.
void Form::Post(std::function<void()> call) {
  if (!PostMessageW(hwnd_, kPostedCall, 0, 0)) {
    call();  // a full queue: later would be never
    return;
  }
  posted_.push_back(std::move(call));
}

void Form::SetBackground(Colour colour) {
  background_ = colour;
  HBRUSH old = brush_;
  brush_ = CreateSolidBrush(ResolveColour(colour));
  DeleteObject(old);
  Repaint();
}

void Form::SetTopmost(bool topmost) {
  SetWindowPos(hwnd_, topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void Form::FillScreen() {
  ScreenSize screen = GetScreenSize();
  SetBounds(Rect{0, 0, screen.width, screen.height});
}

void Form::CentreOnScreen() {
  ScreenSize screen = GetScreenSize();
  Rect bounds = Bounds();
  // A 1024 wide screen and an 801 wide form give 223 / 2 = 111. A form larger than the screen gets
  // a negative position and overhangs both sides.
  Move((screen.width - bounds.width) / 2, (screen.height - bounds.height) / 2);
}

int Form::ClientWidth() const {
  RECT r{};
  GetClientRect(hwnd_, &r);
  return r.right;
}

int Form::ClientHeight() const {
  RECT r{};
  GetClientRect(hwnd_, &r);
  return r.bottom;
}

HBRUSH Form::ChildBackground(HDC dc) {
  SetBkColor(dc, ResolveColour(background_));
  return brush_;
}

LRESULT CALLBACK Form::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // WM_NCCREATE carries the object given at creation, and attaching it here lets the lookup below
  // succeed from this message on. Messages that come earlier, such as WM_GETMINMAXINFO, find no
  // form and get the default handling.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    AttachDuringCreate(hwnd, static_cast<Control*>(create->lpCreateParams));
  }
  auto* form = dynamic_cast<Form*>(ControlFromHandle(hwnd));
  if (!form) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  return form->HandleMessage(message, wParam, lParam);
}

LRESULT Form::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (RouteChildMessage(message, wParam, lParam, result)) {
    return result;
  }
  switch (message) {
    case WM_ERASEBKGND: {
      RECT r{};
      GetClientRect(hwnd_, &r);
      FillRect(reinterpret_cast<HDC>(wParam), &r, brush_);
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      // BeginPaint has the background erased first when that is due, so the labels land on top of
      // it.
      HDC dc = BeginPaint(hwnd_, &ps);
      PaintTransparentLabels(dc);
      EndPaint(hwnd_, &ps);
      return 0;
    }
    case WM_CLOSE:
      Close();
      return 0;
    case kPostedCall:
      if (!posted_.empty()) {
        // Taken out of the queue before it runs: the call may itself use Post or ProcessMessages,
        // and a nested kPostedCall must find the next entry, not this one again.
        std::function<void()> call = std::move(posted_.front());
        posted_.pop_front();
        call();
      }
      return 0;
    default:
      return DefWindowProcW(hwnd_, message, wParam, lParam);
  }
}

int RunMessageLoop(Form& form) {
  MSG msg{};
  while (!form.IsClosed()) {
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    // 0 is WM_QUIT and -1 an error; there is nothing to dispatch in either case.
    if (got == 0 || got == -1) {
      break;
    }
    Dispatch(msg);
  }
  return 0;
}

void ProcessMessages() {
  MSG msg{};
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Leave the quit request for the loop that owns it.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    Dispatch(msg);
  }
}

}  // namespace winui
