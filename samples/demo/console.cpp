#include "console.h"

#include <windows.h>

namespace demo {

namespace {

void Write(DWORD which, const std::wstring& text) {
  HANDLE out = GetStdHandle(which);
  DWORD mode = 0;
  DWORD written = 0;
  if (GetConsoleMode(out, &mode)) {
    WriteConsoleW(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    return;
  }
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                        nullptr);
  std::string utf8(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), bytes, nullptr, nullptr);
  WriteFile(out, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

}  // namespace

void Print(const std::wstring& line) { Write(STD_OUTPUT_HANDLE, line + L"\n"); }

void Fail(const std::wstring& line) { Write(STD_ERROR_HANDLE, L"demo: FAILED: " + line + L"\n"); }

}  // namespace demo
