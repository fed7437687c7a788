#include "winui/picture.h"

namespace winui {

Picture::Picture(Container& parent, const PictureArgs& args) : kind_(args.kind), resource_(args.resource) {
  CreateArgs create;
  create.className = L"STATIC";
  create.name = args.name;
  create.bounds = args.bounds;
  // SS_REALSIZECONTROL keeps the control's size instead of the image's. WS_CLIPSIBLINGS keeps a
  // picture stretched behind other controls (a form's background) from painting over them.
  create.style = (kind_ == PictureKind::Icon ? SS_ICON : SS_BITMAP) | SS_REALSIZECONTROL | WS_CLIPSIBLINGS;
  create.visible = args.visible;
  Create(&parent, create);
  Load();
}

Picture::~Picture() {
  if (image_) {
    kind_ == PictureKind::Icon ? DestroyIcon(static_cast<HICON>(image_)) : DeleteObject(image_);
  }
}

void Picture::Stretch(int width, int height) {
  Resize(width, height);
  Load();
}

// LoadImage scales the resource to the size asked for, so the picture is stretched to the control.
void Picture::Load() {
  if (!resource_) {
    return;
  }
  Rect b = Bounds();
  UINT type = kind_ == PictureKind::Icon ? IMAGE_ICON : IMAGE_BITMAP;
  HANDLE image = LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(resource_), type, b.width, b.height, 0);
  if (!image) {
    return;
  }
  HANDLE old = reinterpret_cast<HANDLE>(SendMessageW(hwnd_, STM_SETIMAGE, type, reinterpret_cast<LPARAM>(image)));
  if (old && old != image_) {
    kind_ == PictureKind::Icon ? DestroyIcon(static_cast<HICON>(old)) : DeleteObject(old);
  }
  if (image_ && image_ != old) {
    kind_ == PictureKind::Icon ? DestroyIcon(static_cast<HICON>(image_)) : DeleteObject(image_);
  }
  image_ = image;
  // The static control may have sized itself to the image; keep the placed size.
  SetWindowPos(hwnd_, nullptr, 0, 0, b.width, b.height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace winui
