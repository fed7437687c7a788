// The sample product's post-install program. The setup list runs it in the install folder and then
// removes its work folder with DelHolder=WORK, which fails when the folder is missing, so it must
// leave WORK\POSTINST.TMP behind. It shows no window and ends by itself; a line in POSTINST.LOG
// records that it ran and where.
#include <windows.h>

#include <string>

namespace {

bool WriteAnsi(const wchar_t* path, const std::wstring& text, DWORD disposition) {
  HANDLE file = CreateFileW(path, disposition == OPEN_ALWAYS ? FILE_APPEND_DATA : GENERIC_WRITE, FILE_SHARE_READ,
                            nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const int bytes = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                        nullptr);
  std::string ansi(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), ansi.data(), bytes, nullptr, nullptr);
  DWORD written = 0;
  const bool ok = WriteFile(file, ansi.data(), static_cast<DWORD>(ansi.size()), &written, nullptr) &&
                  written == ansi.size();
  CloseHandle(file);
  return ok;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  wchar_t folder[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, folder);
  SYSTEMTIME now{};
  GetLocalTime(&now);
  wchar_t stamp[32] = {};
  wsprintfW(stamp, L"%04u/%02u/%02u %02u:%02u:%02u", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
            now.wSecond);

  if (!CreateDirectoryW(L"WORK", nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return 2;
  if (!WriteAnsi(L"WORK\\POSTINST.TMP", L"作業ファイル\r\n", CREATE_ALWAYS)) return 3;
  // The trace is a convenience: the install goes on without it.
  WriteAnsi(L"POSTINST.LOG", std::wstring(stamp) + L" 後処理を実行しました：" + folder + L"\r\n", OPEN_ALWAYS);
  return 0;
}
