// Base of every control of the form layer: a child window of a standard class (or of our panel
// class), placed in pixels relative to its parent, with the name the form gives it and a stable id
// derived from that name (control_id.h). The C++ object is found from its window through a window
// property, so the parent can hand notifications to the object's callbacks.
//
// Controls are neither copied nor moved: the window keeps a pointer to the object. A form declares
// its controls as members in parent-before-child order; each is created by its constructor.
#pragma once
#include <windows.h>

#include <string>

#include "winui/control_id.h"
#include "winui/font.h"

namespace winui {

// Placement relative to the parent's client area, in pixels.
struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// A colour: an RGB value, or one of the system colours below (resolved when painted).
using Colour = DWORD;
inline constexpr Colour Rgb(int r, int g, int b) { return RGB(r, g, b); }
inline constexpr Colour SystemColour(int index) { return 0x80000000u | static_cast<Colour>(index); }
inline constexpr Colour kButtonFace = SystemColour(COLOR_BTNFACE);
inline constexpr Colour kWindowText = SystemColour(COLOR_WINDOWTEXT);
inline constexpr Colour kWindowColour = SystemColour(COLOR_WINDOW);
inline constexpr Colour kSilver = RGB(192, 192, 192);
inline constexpr Colour kWhite = RGB(255, 255, 255);
inline constexpr Colour kRed = RGB(255, 0, 0);
// The colour of the parent (a form's or panel's background), for labels.
inline constexpr Colour kParentColour = 0xFFFFFFFFu;
COLORREF ResolveColour(Colour colour);

class Container;

class Control {
 public:
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;
  virtual ~Control();

  HWND Handle() const { return hwnd_; }
  const std::wstring& Name() const { return name_; }
  int Id() const { return id_; }

  // Visibility as the control's own flag (a control inside a hidden panel still counts as shown).
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  void SetVisible(bool visible);
  bool IsVisible() const;

  void Enable() { SetEnabled(true); }
  void Disable() { SetEnabled(false); }
  void SetEnabled(bool enabled);
  bool IsEnabled() const;

  void Move(int left, int top);
  virtual void Resize(int width, int height);
  virtual void SetBounds(const Rect& bounds);
  Rect Bounds() const;  // relative to the parent's client area
  int Left() const { return Bounds().left; }
  int Top() const { return Bounds().top; }
  int Width() const { return Bounds().width; }
  int Height() const { return Bounds().height; }

  std::wstring Text() const;
  virtual void SetText(const std::wstring& text);

  // The font the control draws with; without one of its own it uses its parent's.
  const FontRef& GetFont() const { return font_; }
  virtual void SetFont(FontRef font);

  void BringToFront();
  void SendToBack();
  void SetFocus();
  // Paint now instead of at the next paint cycle.
  virtual void Repaint();

 protected:
  Control() = default;

  struct CreateArgs {
    const wchar_t* className = nullptr;
    std::wstring name;
    std::wstring text;
    Rect bounds;
    DWORD style = 0;
    DWORD exStyle = 0;
    bool visible = true;
    bool enabled = true;
    bool tabStop = false;
    int id = 0;  // 0: ControlId(name)
    FontRef font;  // null: the parent's
    HWND owner = nullptr;  // top-level windows only
  };
  // Creates the window as a child of parent (or top-level when parent is null).
  void Create(Container* parent, const CreateArgs& args);
  Container* Parent() const { return parent_; }
  // For window classes of our own: ties the window to its object from WM_NCCREATE on, so messages
  // sent during creation already reach the object.
  static void AttachDuringCreate(HWND hwnd, Control* self);
  void RefreshParentBehind();
  void RefuseDuplicateId() const;

  // Called by the parent for the control's notifications. OnColour returns the background brush
  // (null: the system's default painting) after setting text colour and mode on dc.
  virtual void OnCommand(WORD /*code*/) {}
  virtual LRESULT OnNotify(const NMHDR& /*header*/) { return 0; }
  virtual HBRUSH OnColour(HDC /*dc*/) { return nullptr; }

  HWND hwnd_ = nullptr;

 private:
  friend class Container;
  friend class Form;
  Container* parent_ = nullptr;
  std::wstring name_;
  int id_ = 0;
  FontRef font_;
};

// A control that holds controls (form, panel, group box): it routes WM_COMMAND, WM_NOTIFY and the
// WM_CTLCOLOR* messages of its children to the children's objects.
class Container : public Control {
 protected:
  Container() = default;
  // Returns true when the message was a child notification and fills result.
  bool RouteChildMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
  // Background brush for children that show their parent's colour (sets the dc's colours too).
  virtual HBRUSH ChildBackground(HDC dc);
  // Transparent labels are drawn by their parent, bottom of the z-order first (labels.cpp).
  void PaintTransparentLabels(HDC dc);

 private:
  Control* FindById(int id);
};

// The object of a window created by this layer, or null.
Control* ControlFromHandle(HWND hwnd);

}  // namespace winui
