// The least a full-screen form can cost on this system: loads the system libraries Stagehand.exe
// loads, shows a window covering the screen, paints it once with a Japanese text and ends.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shlobj.h>

namespace {

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    static const wchar_t kText[] = L"インストーラ";
    TextOutW(dc, 8, 8, kText, static_cast<int>(wcslen(kText)));
    EndPaint(hwnd, &ps);
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  INITCOMMONCONTROLSEX init{sizeof init, ICC_ANIMATE_CLASS | ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&init);
  // Referenced so the shell library loads as it does for the setup engine.
  IMalloc* shellMalloc = nullptr;
  if (SUCCEEDED(SHGetMalloc(&shellMalloc))) shellMalloc->Release();
  WNDCLASSW wc{};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.hbrBackground = CreateSolidBrush(RGB(0, 128, 192));
  wc.lpszClassName = L"BenchFloorWindow";
  RegisterClassW(&wc);
  CreateWindowExW(0, wc.lpszClassName, L"floor", WS_POPUP | WS_VISIBLE, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                  GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, instance, nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  if (SUCCEEDED(com)) CoUninitialize();
  return 0;
}
