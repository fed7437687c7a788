// The sample product's menu program, the target of the "Varnel メニュー" shortcut. A small window
// with one button per menu entry; the install only copies and links it, never starts it. The
// launcher refuses to run while it is open (PG=VMENU.EXE).
#include <windows.h>
#include <shellapi.h>

#include <iterator>
#include <string>

namespace {

struct MenuEntry {
  int id;
  const wchar_t* text;
  const wchar_t* file;  // opened beside the program; null: close the menu
};

constexpr MenuEntry kEntries[] = {
    {101, L"お知らせ（README.TXT）", L"README.TXT"},
    {102, L"設定ファイル（VARNEL.CFG）", L"VARNEL.CFG"},
    {103, L"終了", nullptr},
};

std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder = path;
  return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

void OpenEntry(HWND window, const MenuEntry& entry) {
  if (!entry.file) {
    DestroyWindow(window);
    return;
  }
  const std::wstring path = ProgramFolder() + entry.file;
  // notepad shows Shift-JIS text files as they are, whatever the file associations say.
  if (reinterpret_cast<INT_PTR>(ShellExecuteW(window, L"open", L"notepad.exe", path.c_str(), nullptr, SW_SHOWNORMAL)) <= 32) {
    MessageBoxW(window, (path + L" を開けません。").c_str(), L"Varnel メニュー", MB_OK | MB_ICONSTOP);
  }
}

LRESULT CALLBACK MenuProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
      int top = 16;
      for (const MenuEntry& entry : kEntries) {
        HWND button = CreateWindowW(L"BUTTON", entry.text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 16,
                                    top, 248, 30, window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(entry.id)),
                                    nullptr, nullptr);
        SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        top += 40;
      }
      return 0;
    }
    case WM_COMMAND:
      for (const MenuEntry& entry : kEntries) {
        if (LOWORD(wParam) == entry.id) OpenEntry(window, entry);
      }
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = MenuProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = L"VarnelMenu";
  if (!RegisterClassW(&windowClass)) return 1;
  RECT bounds{0, 0, 280, 16 + 40 * static_cast<LONG>(std::size(kEntries)) + 6};
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  AdjustWindowRect(&bounds, style, FALSE);
  HWND window = CreateWindowW(L"VarnelMenu", L"Varnel メニュー", style, CW_USEDEFAULT, CW_USEDEFAULT,
                              bounds.right - bounds.left, bounds.bottom - bounds.top, nullptr, nullptr, instance, nullptr);
  if (!window) return 1;
  ShowWindow(window, show);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (!IsDialogMessageW(window, &message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return 0;
}
