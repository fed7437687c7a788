/*
 * Turns a face and size into a GDI font that is owned by one Font object and shared through
 * FontRef, and measures text by selecting such a font into a screen DC.
 */
#include "winui/font.h"

namespace winui {

Font::Font(const FontArgs& args) : args_(args) {
  int height = -args.pixels;  // negative: character height without the internal leading
  if (args.points > 0) {
    HDC screen = GetDC(nullptr);
    // 9 points at 96 DPI give -MulDiv(9, 96, 72) = -12, the same as 12 pixels.
    height = -MulDiv(args.points, GetDeviceCaps(screen, LOGPIXELSY), 72);
    ReleaseDC(nullptr, screen);
  }
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWeight = args.bold ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = args.italic ? TRUE : FALSE;
  lf.lfCharSet = args.charset;
  lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  lstrcpynW(lf.lfFaceName, args.face.c_str(), LF_FACESIZE);
  handle_ = CreateFontIndirectW(&lf);
}

Font::~Font() {
  if (handle_) {
    DeleteObject(handle_);
  }
}

FontRef MakeFont(const FontArgs& args) { return std::make_shared<const Font>(args); }

TextSize MeasureText(const Font& font, std::wstring_view text) {
  HDC screen = GetDC(nullptr);
  HGDIOBJ old = SelectObject(screen, font.Handle());
  SIZE size{};
  GetTextExtentPoint32W(screen, text.data(), static_cast<int>(text.size()), &size);
  // An empty string has no extent, so its height is taken from the font and its width stays 0.
  if (text.empty()) {
    TEXTMETRICW metrics{};
    GetTextMetricsW(screen, &metrics);
    size.cy = metrics.tmHeight;
  }
  SelectObject(screen, old);
  ReleaseDC(nullptr, screen);
  return TextSize{size.cx, size.cy};
}

}  // namespace winui
