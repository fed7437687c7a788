// Keyboard input and screenshots.
#include <cstdio>

#include "operator.h"

namespace op {

namespace {

// Turns a key request into one batch of keyboard events: PressKey first gets the window focused
// through Focus, then builds the presses and releases with Key and sends them. The focus must come
// first because SendInput names no window; the keys go wherever the focus is. SaveScreenshot
// stands apart and copies the window's rectangle from the screen, so whatever covers the window is
// in the picture too.
INPUT Key(WORD vk, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = vk;
  input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return input;
}

// Makes window's top-level window the foreground window and window the focus of its thread.
// The input queues are attached for the moment, since the system lets only the foreground
// thread hand the foreground and the focus around.
bool Focus(HWND window) {
  HWND root = GetAncestor(window, GA_ROOT);
  DWORD target = GetWindowThreadProcessId(root, nullptr);
  DWORD self = GetCurrentThreadId();
  DWORD foreground = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
  // Each flag records an attachment that succeeded, so only those are undone below.
  bool attachedForeground = foreground && foreground != self && AttachThreadInput(self, foreground, TRUE);
  bool attachedTarget = target != self && AttachThreadInput(self, target, TRUE);
  SetForegroundWindow(root);
  SetActiveWindow(root);
  // SetFocus reaches a window of another thread only while the queues are attached, so it has to
  // run before the detaching.
  SetFocus(window);
  if (attachedTarget) {
    AttachThreadInput(self, target, FALSE);
  }
  if (attachedForeground) {
    AttachThreadInput(self, foreground, FALSE);
  }
  return WaitUntil([&] { return GetForegroundWindow() == root; }, Millis{3000});
}

}  // namespace

bool PressKey(HWND window, UINT virtualKey, unsigned modifiers) {
  if (!IsWindow(window) || !Focus(window)) {
    return false;
  }
  // Modifiers go down in this order and up in reverse around the key: kCtrl | kShift with F12
  // gives Ctrl down, Shift down, F12 down, F12 up, Shift up, Ctrl up, six events.
  const std::pair<unsigned, WORD> held[] = {{kCtrl, VK_CONTROL}, {kShift, VK_SHIFT}, {kAlt, VK_MENU}};
  std::vector<INPUT> inputs;
  for (const auto& [flag, vk] : held) {
    if (modifiers & flag) {
      inputs.push_back(Key(vk, false));
    }
  }
  inputs.push_back(Key(static_cast<WORD>(virtualKey), false));
  inputs.push_back(Key(static_cast<WORD>(virtualKey), true));
  for (auto it = std::rbegin(held); it != std::rend(held); ++it) {
    if (modifiers & it->first) {
      inputs.push_back(Key(it->second, true));
    }
  }
  // One call keeps other input from slipping in between the events. Success means they were
  // queued, not yet handled, so callers wait for the effect.
  UINT sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  return sent == inputs.size();
}

bool SaveScreenshot(HWND window, const std::wstring& bmpPath) {
  RECT r{};
  if (!GetWindowRect(window, &r) || r.right <= r.left || r.bottom <= r.top) {
    return false;
  }
  const int width = r.right - r.left;
  const int height = r.bottom - r.top;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;  // bottom-up, as a BMP file stores rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ok = false;
  if (bitmap) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    ok = BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY) != FALSE;
    // GDI may batch the copy; it must be finished before the pixels are read directly through
    // bits.
    GdiFlush();
    SelectObject(memory, old);
  }
  // BMP rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16.
  const DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
  const DWORD imageSize = stride * static_cast<DWORD>(height);
  if (ok) {
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;  // "BM"
    file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    file.bfSize = file.bfOffBits + imageSize;
    info.bmiHeader.biSizeImage = imageSize;
    FILE* out = _wfopen(bmpPath.c_str(), L"wb");
    ok = out && fwrite(&file, sizeof(file), 1, out) == 1 && fwrite(&info.bmiHeader, sizeof(info.bmiHeader), 1, out) == 1 &&
         fwrite(bits, 1, imageSize, out) == imageSize;
    if (out) {
      // Closing writes out what is still buffered, so its failure counts as a failed save as well.
      ok = (fclose(out) == 0) && ok;
    }
  }
  // bits points into the bitmap's memory, so the bitmap may go only after the file is written.
  if (bitmap) {
    DeleteObject(bitmap);
  }
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return ok;
}

}  // namespace op
