// A form: a top-level window with a single fixed border and only the system menu (close box),
// a background colour, a caption, and optionally key preview, full-screen or centred placement and
// an application title for the task bar.
#pragma once
#include <deque>
#include <functional>
#include <string>

#include "winui/control.h"

namespace winui {

enum class Placement {
  AsGiven,     // bounds.left/top as given
  Centred,     // centred on the screen using the outer size
  FullScreen,  // at 0,0 with the screen's width and height as outer size
};

struct FormArgs {
  std::wstring name = L"Form1";
  std::wstring caption{};
  Rect bounds{};            // outer size unless clientSize
  bool clientSize = false;  // bounds.width/height give the client area
  Placement placement = Placement::AsGiven;
  Colour background = kButtonFace;
  bool keyPreview = false;  // key-down of any child reaches onKeyDown first
  // Text of the task-bar button when it differs from the caption (an owner window carries it).
  std::wstring applicationTitle{};
  int iconResource = 0;  // icon of the window from the program's resources; 0: none
  FontArgs font{};       // the font of the form, and of every child that has none of its own
};

struct KeyEvent {
  UINT key = 0;  // virtual-key code
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

class Form : public Container {
 public:
  explicit Form(const FormArgs& args);
  ~Form() override;

  // With key preview: called for WM_KEYDOWN/WM_SYSKEYDOWN of the form or any child; modifiers are
  // the keyboard state when the message was taken from the queue. Return true to swallow the key.
  std::function<bool(const KeyEvent&)> onKeyDown;
  // Runs every time the form is closed (close box, WM_CLOSE, Close()); may run more than once.
  std::function<void()> onClose;

  // Shows and activates the form.
  void ShowForm();
  // Runs onClose, hides the form and ends RunMessageLoop; the controls stay usable.
  void Close();
  bool IsClosed() const { return closed_; }

  void SetCaption(const std::wstring& caption) { SetText(caption); }
  void SetBackground(Colour colour);
  void SetTopmost(bool topmost);
  void FillScreen();       // 0,0 and the screen size as outer size
  void CentreOnScreen();   // (screen − outer size) / 2, truncated

  // Client area size (the space the controls are placed in).
  int ClientWidth() const;
  int ClientHeight() const;

  bool KeyPreview() const { return keyPreview_; }

  // Runs call once when this thread next handles its messages, after what is queued already;
  // at once when no message can be posted; dropped when the form is destroyed first.
  void Post(std::function<void()> call);

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  HBRUSH ChildBackground(HDC dc) override;

  HWND appWindow_ = nullptr;
  HBRUSH brush_ = nullptr;
  Colour background_ = kButtonFace;
  bool keyPreview_ = false;
  bool closed_ = false;
  std::deque<std::function<void()>> posted_;
};

// Runs the message loop until the form is closed; returns 0.
int RunMessageLoop(Form& form);

// Handles every message that is pending for this thread (key preview and dialog navigation
// included), then returns. Paints are done too, so a changed text is on the screen afterwards.
void ProcessMessages();

struct ScreenSize {
  int width = 0;
  int height = 0;
};
ScreenSize GetScreenSize();

// Registers the common controls (animation, tooltips). The form does it; other users may call it.
void InitCommonControls();

}  // namespace winui
