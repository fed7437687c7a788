// The animation control (SysAnimate32) with the common shell animations, numbered as the platform
// numbers them. It plays on a thread of its own, so it keeps moving while the GUI thread blocks.
// The animations are our own resources (winui/res: 16 x 16 clips of the same meaning as the
// shell's, linked into every program that uses winui).
#pragma once
#include "winui/control.h"

namespace winui {

enum class CommonAnimation {
  None = 0,
  FindFolder = 1,
  FindFile = 2,
  FindComputer = 3,
  CopyFile = 5,
  DeleteFile = 8,
};

struct AnimationArgs {
  std::wstring name{};
  Rect bounds{};  // the control takes the size of the animation when one is opened
  CommonAnimation animation = CommonAnimation::None;
  bool active = false;
  bool visible = true;
};

class Animation : public Control {
 public:
  Animation(Container& parent, const AnimationArgs& args);

  // Opens the animation for kind (the numbers of CommonAnimation); false for an unknown kind.
  // The control resizes to the animation's frame size. Stops a running animation.
  bool SetAnimation(int kind);
  CommonAnimation Current() const { return current_; }
  void Play();  // repeats until Stop
  void Stop();
  bool IsActive() const { return active_; }

 private:
  CommonAnimation current_ = CommonAnimation::None;
  bool active_ = false;
};

}  // namespace winui
