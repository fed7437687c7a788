/*
 * Delivers timer ticks through a message-only window whose user data points back to the Timer.
 * Start and Stop keep enabled_ in step with the system timer, and WindowProc checks it before
 * calling onTimer. Ticks arrive only while the creating thread dispatches messages.
 */
#include "winui/timer.h"

namespace winui {

namespace {
constexpr wchar_t kTimerClass[] = L"WinUiTimer";
constexpr UINT_PTR kTimerId = 1;
}  // namespace

Timer::Timer(const TimerArgs& args) : intervalMs_(args.intervalMs), oneShot_(args.oneShot) {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &Timer::WindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kTimerClass;
    RegisterClassExW(&wc);
    return true;
  }();
  (void)registered;
  window_ = CreateWindowExW(0, kTimerClass, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
  // The pointer must be in place before Start, or a tick would find no timer.
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  if (args.enabled) {
    Start();
  }
}

Timer::~Timer() {
  Stop();
  DestroyWindow(window_);
}

void Timer::Start() {
  enabled_ = true;
  // Reusing the id replaces a running timer, so calling Start again begins a full new interval.
  SetTimer(window_, kTimerId, intervalMs_, nullptr);
}

void Timer::Stop() {
  enabled_ = false;
  KillTimer(window_, kTimerId);
}

void Timer::SetInterval(UINT intervalMs) {
  intervalMs_ = intervalMs;
  // A stopped timer just keeps the new interval for its next Start.
  if (enabled_) {
    Start();
  }
}

LRESULT CALLBACK Timer::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && wParam == kTimerId) {
    auto* timer = reinterpret_cast<Timer*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // KillTimer leaves WM_TIMER messages already posted in the queue; enabled_ filters those out.
    if (timer && timer->enabled_) {
      // A one-shot timer is off before its handler runs, so a handler that processes messages
      // cannot be entered a second time.
      if (timer->oneShot_) {
        timer->Stop();
      }
      if (timer->onTimer) {
        timer->onTimer();
      }
    }
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace winui
