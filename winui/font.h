// Fonts of the form layer: a face at a size in pixels (character height) or points, with a
// character set. Fonts are shared by the controls that use them.
#pragma once
#include <windows.h>

#include <memory>
#include <string>
#include <string_view>

namespace winui {

// The face the forms use; Windows substitutes a similar face where it is not installed.
inline constexpr wchar_t kDefaultFace[] = L"ＭＳ Ｐゴシック";

struct FontArgs {
  std::wstring face = kDefaultFace;
  int pixels = 12;   // character height in pixels (the cell height minus the internal leading)
  int points = 0;    // when non-zero it wins over pixels: points at the screen's DPI
  bool bold = false;
  bool italic = false;
  BYTE charset = SHIFTJIS_CHARSET;
};

class Font {
 public:
  explicit Font(const FontArgs& args);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  HFONT Handle() const { return handle_; }
  const FontArgs& Args() const { return args_; }

 private:
  FontArgs args_;
  HFONT handle_ = nullptr;
};

using FontRef = std::shared_ptr<const Font>;

FontRef MakeFont(const FontArgs& args = {});

struct TextSize {
  int width = 0;
  int height = 0;
};

// Extent of one line of text drawn in the font (GetTextExtentPoint32 on a screen DC).
TextSize MeasureText(const Font& font, std::wstring_view text);
inline int MeasureTextWidth(const Font& font, std::wstring_view text) { return MeasureText(font, text).width; }

}  // namespace winui
