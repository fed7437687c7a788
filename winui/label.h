// A label (STATIC): text in a colour, optionally transparent over its parent, sized to its text or
// fixed, word-wrapped or one line, left-aligned or centred.
#pragma once
#include "winui/control.h"

namespace winui {

enum class Align { Left, Centre, Right };

struct LabelArgs {
  std::wstring name{};
  Rect bounds{};             // width and height are ignored while autoSize is on
  std::wstring text{};
  bool autoSize = true;      // the size follows the text (one line, or the wrapped width)
  bool wordWrap = false;
  Align align = Align::Left;
  bool transparent = false;  // the parent shows through around the letters
  Colour colour = kWindowText;
  Colour background = kParentColour;  // used when not transparent
  bool visible = true;
  bool enabled = true;
  FontRef font{};  // null: the parent's; bold/italic/size come with the font
};

class Label : public Control {
 public:
  Label(Container& parent, const LabelArgs& args);
  ~Label() override;

  void SetText(const std::wstring& text) override;
  void SetFont(FontRef font) override;
  void SetColour(Colour colour);
  void Repaint() override;

  // Draws a transparent label's text onto its parent's dc (called by the parent's paint).
  void PaintOnParent(HDC dc);

 private:
  HBRUSH OnColour(HDC dc) override;
  void FitToText();
  void EraseBehind();

  bool autoSize_ = true;
  bool wordWrap_ = false;
  bool transparent_ = false;
  Colour colour_ = kWindowText;
  Colour background_ = kParentColour;
  HBRUSH brush_ = nullptr;
};

}  // namespace winui
