// A timer that raises onTimer on the GUI thread every interval; a one-shot timer stops itself
// before raising it.
#pragma once
#include <windows.h>

#include <functional>

namespace winui {

struct TimerArgs {
  UINT intervalMs = 1000;
  bool enabled = true;
  bool oneShot = false;
};

class Timer {
 public:
  explicit Timer(const TimerArgs& args = {});
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  std::function<void()> onTimer;

  void Start();
  void Stop();
  bool IsEnabled() const { return enabled_; }
  void SetInterval(UINT intervalMs);

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  HWND window_ = nullptr;  // message-only window that receives WM_TIMER
  UINT intervalMs_ = 1000;
  bool enabled_ = false;
  bool oneShot_ = false;
};

}  // namespace winui
