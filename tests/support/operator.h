// The operator library: drives real Windows programs from a test like an operator would, through
// the windows the programs show (start, find windows and message boxes, read controls, click,
// type, press keys, close, wait for the end). Every wait is bounded: a window that never shows up
// makes the call return empty after the bound, so the test fails instead of hanging.
//
// Clicks and keys are posted messages or synthesized keyboard input to the window, never mouse
// input, so tests do not depend on where windows sit on the screen.
#pragma once
#include <windows.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace op {

using Millis = std::chrono::milliseconds;
inline constexpr Millis kWait{15000};  // default bound of every wait

// ---- processes ----

// A started program. Move-only; a program still running when its Process dies is terminated,
// so a failed test leaves nothing behind.
class Process {
 public:
  Process() = default;
  Process(HANDLE process, DWORD id) : handle_(process), id_(id) {}
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process();

  bool Valid() const { return handle_ != nullptr; }
  HANDLE Handle() const { return handle_; }
  DWORD Id() const { return id_; }
  bool IsRunning() const;
  // The exit code once the program has ended within the bound; empty when it still runs.
  std::optional<DWORD> WaitForExit(Millis bound = kWait) const;
  void Terminate(UINT exitCode = 1);

 private:
  HANDLE handle_ = nullptr;
  DWORD id_ = 0;
};

// Starts commandLine (program path first, quoted when it holds blanks) in workingFolder (empty:
// the test's current folder). Invalid Process on failure; GetLastError() tells why.
Process Start(const std::wstring& commandLine, const std::wstring& workingFolder = L"");

// Folder of the running test program (with a trailing backslash), for programs built beside it.
std::wstring TestProgramFolder();

// ---- top-level windows ----

struct WindowSpec {
  DWORD processId = 0;     // 0: any process
  std::wstring caption{};    // empty: any caption (exact match otherwise)
  std::wstring className{};  // empty: any class
};

// First visible top-level window that matches, or null.
HWND FindWindowOf(const WindowSpec& spec);
// Waits until such a window is visible; null after the bound.
HWND WaitForWindow(const WindowSpec& spec, Millis bound = kWait);
// A message box (dialog class "#32770") of the process; caption empty: any.
HWND WaitForMessageBox(DWORD processId, const std::wstring& caption = L"", Millis bound = kWait);
// Waits until the window no longer exists or is hidden.
bool WaitForWindowGone(HWND window, Millis bound = kWait);
// Polls condition until it holds; false after the bound.
bool WaitUntil(const std::function<bool()>& condition, Millis bound = kWait);

// ---- message boxes ----

enum class BoxIcon { None, Stop, Warning, Information, Question, Other };

struct MessageBoxInfo {
  std::wstring caption{};
  std::wstring text{};
  BoxIcon icon = BoxIcon::None;
  std::vector<std::wstring> buttons{};  // texts, left to right
};

MessageBoxInfo ReadMessageBox(HWND box);
// Clicks the button with this text (e.g. L"OK"); false when there is none.
bool ClickMessageBoxButton(HWND box, const std::wstring& buttonText);

// ---- controls ----

struct ControlSpec {
  std::wstring text{};       // empty: any text (exact match otherwise)
  std::wstring className{};  // empty: any class ("Button", "Edit", ... compared without case)
  int id = -1;             // -1: any id (winui ids: winui::ControlId(name))
};

// Depth-first over all descendants (through panels and group boxes); first match or null.
HWND FindControl(HWND root, const ControlSpec& spec);
std::vector<HWND> FindControls(HWND root, const ControlSpec& spec);
// Waits until a matching control exists.
HWND WaitForControl(HWND root, const ControlSpec& spec, Millis bound = kWait);

std::wstring ClassOf(HWND window);
std::wstring TextOf(HWND window);
std::vector<std::wstring> ItemsOf(HWND listOrCombo);  // list box or combo box items
int SelectedIndex(HWND listOrCombo);                   // -1: none
bool IsChecked(HWND button);                           // check box or radio button
bool IsEnabled(HWND window);                           // the window itself
bool IsShown(HWND window);                             // the window and all its parents
bool IsReadOnly(HWND edit);

struct Box {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};
Box BoundsInParent(HWND window);  // outer rectangle relative to the parent's client area
Box BoundsOnScreen(HWND window);

// ---- acting ----

// Posts BM_CLICK; false (and nothing done) when the button is disabled or not shown.
bool Click(HWND button);
// Replaces the text as WM_SETTEXT does (also into a read-only edit, as a program could).
bool SetText(HWND window, const std::wstring& text);
// Types the text as characters (posted WM_CHAR), which a read-only edit ignores.
bool TypeText(HWND edit, const std::wstring& text);
// Selects an item as the user would: the selection changes and the parent is told (CBN_SELCHANGE
// or LBN_SELCHANGE).
bool SelectItem(HWND listOrCombo, int index);

enum Modifier : unsigned { kShift = 1, kCtrl = 2, kAlt = 4 };
// Presses key with the modifiers held (keyboard input to window's thread: the window is brought
// to the foreground and the keys are sent with SendInput), then releases all.
bool PressKey(HWND window, UINT virtualKey, unsigned modifiers = 0);

// Posts WM_CLOSE.
bool CloseWindow(HWND window);

// Saves what the window shows on the screen as a 24-bit BMP file.
bool SaveScreenshot(HWND window, const std::wstring& bmpPath);

}  // namespace op
