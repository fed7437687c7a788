#include "winui/animation.h"

#include <commctrl.h>

#include "res/animations.h"

namespace winui {

namespace {

int ResourceOf(int kind) {
  switch (static_cast<CommonAnimation>(kind)) {
    case CommonAnimation::FindFolder: return WINUI_AVI_FIND_FOLDER;
    case CommonAnimation::FindFile: return WINUI_AVI_FIND_FILE;
    case CommonAnimation::FindComputer: return WINUI_AVI_FIND_COMPUTER;
    case CommonAnimation::CopyFile: return WINUI_AVI_COPY_FILE;
    case CommonAnimation::DeleteFile: return WINUI_AVI_DELETE_FILE;
    default: return 0;
  }
}

bool Open(HWND hwnd, HMODULE module, int resource) {
  return module && SendMessageW(hwnd, ACM_OPENW, reinterpret_cast<WPARAM>(module),
                                reinterpret_cast<LPARAM>(MAKEINTRESOURCEW(resource))) != FALSE;
}

}  // namespace

Animation::Animation(Container& parent, const AnimationArgs& args) {
  InitCommonControls();
  CreateArgs create;
  create.className = ANIMATE_CLASSW;
  create.name = args.name;
  create.bounds = args.bounds;
  // No ACS_TIMER: the control plays on a thread of its own, so it moves while the GUI thread is
  // busy copying or waiting. No ACS_TRANSPARENT: that asks the parent for its colour on every
  // frame, which would stall the animation thread while the GUI thread blocks.
  create.style = 0;
  create.visible = args.visible;
  Create(&parent, create);
  if (args.animation != CommonAnimation::None) {
    SetAnimation(static_cast<int>(args.animation));
    if (args.active) {
      Play();
    }
  }
}

bool Animation::SetAnimation(int kind) {
  int resource = ResourceOf(kind);
  if (!resource) {
    return false;
  }
  Stop();
  // The clip already open restarts from its first frame on Play; opening it again would read
  // and decode the resource once more for every status shown.
  if (current_ == static_cast<CommonAnimation>(kind)) {
    return true;
  }
  // Always our own clips: current systems no longer carry the shell's (Wine's are two-frame
  // placeholders that do not play in the control), and ours have the 16 x 16 size the forms are
  // laid out for on every system.
  bool opened = Open(hwnd_, GetModuleHandleW(nullptr), resource);
  current_ = opened ? static_cast<CommonAnimation>(kind) : CommonAnimation::None;
  return opened;
}

void Animation::Play() {
  if (current_ == CommonAnimation::None) {
    return;
  }
  active_ = SendMessageW(hwnd_, ACM_PLAY, static_cast<WPARAM>(-1), MAKELPARAM(0, 0xFFFF)) != FALSE;
}

void Animation::Stop() {
  SendMessageW(hwnd_, ACM_STOP, 0, 0);
  active_ = false;
}

}  // namespace winui
