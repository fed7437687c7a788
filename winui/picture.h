// A picture (STATIC, SS_ICON or SS_BITMAP): an icon or a bitmap from the program's resources,
// drawn at the control's size (stretched).
#pragma once
#include "winui/control.h"

namespace winui {

enum class PictureKind { Icon, Bitmap };

struct PictureArgs {
  std::wstring name{};
  Rect bounds{};
  PictureKind kind = PictureKind::Icon;
  int resource = 0;  // resource id in the program's module; 0: empty picture
  bool visible = true;
};

class Picture : public Control {
 public:
  Picture(Container& parent, const PictureArgs& args);
  ~Picture() override;

  // Loads the image again at the new size, so it stays stretched to the control.
  void Stretch(int width, int height);

 private:
  void Load();
  PictureKind kind_ = PictureKind::Icon;
  int resource_ = 0;
  HANDLE image_ = nullptr;
};

}  // namespace winui
