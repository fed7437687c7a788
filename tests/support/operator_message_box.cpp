// Reading and answering a message box of another process.
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "operator.h"

namespace op {

namespace {

constexpr int kIconSize = 32;

using Pixels = std::vector<COLORREF>;

// A bitmap of the screen's format drawn by fill, read back as 32-bit pixels. The screen's format
// matters: an icon's alpha blends the same way only on the same kind of surface.
template <typename Fill>
Pixels Render(Fill fill) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, kIconSize, kIconSize);
  Pixels pixels;
  if (bitmap) {
    HGDIOBJ old = SelectObject(dc, bitmap);
    fill(dc, screen);
    SelectObject(dc, old);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = kIconSize;
    info.bmiHeader.biHeight = -kIconSize;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    pixels.resize(kIconSize * kIconSize);
    if (!GetDIBits(dc, bitmap, 0, kIconSize, pixels.data(), &info, DIB_RGB_COLORS)) {
      pixels.clear();
    }
    DeleteObject(bitmap);
  }
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return pixels;
}

long Distance(const Pixels& a, const Pixels& b) {
  long sum = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    for (int shift = 0; shift < 24; shift += 8) {
      sum += std::abs(static_cast<int>((a[i] >> shift) & 0xFF) - static_cast<int>((b[i] >> shift) & 0xFF));
    }
  }
  return sum;
}

// Which stock icon the box shows. Icon handles of another process cannot be drawn here (Wine keeps
// icon data per process), so the icon is read off the screen and compared with the stock icons
// drawn here on the same background: the closest one, when it is close.
BoxIcon IconKind(HWND iconControl) {
  RECT r{};
  GetWindowRect(iconControl, &r);
  Pixels shown = Render([&](HDC dc, HDC screen) { BitBlt(dc, 0, 0, kIconSize, kIconSize, screen, r.left, r.top, SRCCOPY); });
  if (shown.empty()) {
    return BoxIcon::Other;
  }
  // Icons leave their corners transparent: the corner shows the background.
  const COLORREF background = shown.front() & 0xFFFFFF;
  const COLORREF backgroundRgb = RGB(GetBValue(background), GetGValue(background), GetRValue(background));
  const std::pair<LPCWSTR, BoxIcon> stock[] = {{IDI_HAND, BoxIcon::Stop},
                                               {IDI_EXCLAMATION, BoxIcon::Warning},
                                               {IDI_ASTERISK, BoxIcon::Information},
                                               {IDI_QUESTION, BoxIcon::Question}};
  BoxIcon best = BoxIcon::Other;
  long bestDistance = -1;
  for (const auto& [id, kind] : stock) {
    Pixels drawn = Render([&](HDC dc, HDC) {
      HBRUSH brush = CreateSolidBrush(backgroundRgb);
      RECT all{0, 0, kIconSize, kIconSize};
      FillRect(dc, &all, brush);
      DeleteObject(brush);
      DrawIconEx(dc, 0, 0, LoadIconW(nullptr, id), kIconSize, kIconSize, 0, nullptr, DI_NORMAL);
    });
    long distance = Distance(shown, drawn);
    if (bestDistance < 0 || distance < bestDistance) {
      bestDistance = distance;
      best = kind;
    }
  }
  // Within an average of 2 levels per channel: the same picture, drawn by another process.
  return bestDistance <= 2L * 3 * kIconSize * kIconSize ? best : BoxIcon::Other;
}

// "はい(&Y)" -> "はい", "&Retry" -> "Retry": buttons are named without their mnemonic.
std::wstring WithoutMnemonic(std::wstring text) {
  if (text.size() >= 4 && text.back() == L')' && text[text.size() - 4] == L'(' && text[text.size() - 3] == L'&') {
    text.resize(text.size() - 4);
  }
  text.erase(std::remove(text.begin(), text.end(), L'&'), text.end());
  return text;
}

std::vector<HWND> Buttons(HWND box) {
  std::vector<HWND> buttons;
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (IsWindowVisible(child) && _wcsicmp(ClassOf(child).c_str(), L"Button") == 0) {
      buttons.push_back(child);
    }
  }
  std::sort(buttons.begin(), buttons.end(),
            [](HWND a, HWND b) { return BoundsOnScreen(a).left < BoundsOnScreen(b).left; });
  return buttons;
}

}  // namespace

MessageBoxInfo ReadMessageBox(HWND box) {
  MessageBoxInfo info;
  info.caption = TextOf(box);
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (_wcsicmp(ClassOf(child).c_str(), L"Static") != 0) {
      continue;
    }
    if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
      DWORD_PTR icon = 0;
      SendMessageTimeoutW(child, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, 5000, &icon);
      if (IsWindowVisible(child) && icon) {
        // A box that has just appeared may not be painted yet.
        WaitUntil([&] { return (info.icon = IconKind(child)) != BoxIcon::Other; }, Millis{2000});
      }
    } else if (info.text.empty()) {
      info.text = TextOf(child);
    }
  }
  for (HWND button : Buttons(box)) {
    info.buttons.push_back(WithoutMnemonic(TextOf(button)));
  }
  return info;
}

bool ClickMessageBoxButton(HWND box, const std::wstring& buttonText) {
  for (HWND button : Buttons(box)) {
    if (WithoutMnemonic(TextOf(button)) == WithoutMnemonic(buttonText)) {
      return Click(button);
    }
  }
  return false;
}

}  // namespace op
