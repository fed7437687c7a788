#include "setup/control/unattended_ui.h"

#include <windows.h>

#include <algorithm>
#include <array>

#include "common/text.h"
#include "setup/commands/install_log.h"

namespace unattended {

int DefaultAnswer(unsigned flags) {
  struct Buttons {
    unsigned type;
    std::array<int, 3> ids;
    std::size_t count;
  };
  static constexpr Buttons kBoxes[] = {
      {MB_OK, {IDOK}, 1},
      {MB_OKCANCEL, {IDOK, IDCANCEL}, 2},
      {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}, 3},
      {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}, 3},
      {MB_YESNO, {IDYES, IDNO}, 2},
      {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, 2},
      {MB_CANCELTRYCONTINUE, {IDCANCEL, IDTRYAGAIN, IDCONTINUE}, 3},
  };
  const unsigned type = flags & MB_TYPEMASK;
  const std::size_t index = (flags & MB_DEFMASK) >> 8;  // MB_DEFBUTTON1 = 0, 2 = 0x100, ...
  for (const Buttons& box : kBoxes) {
    if (box.type == type) return box.ids[index < box.count ? index : 0];
  }
  return IDOK;  // a type the system does not know shows an OK button
}

std::wstring AnswerName(int answer) {
  switch (answer) {
    case IDOK: return L"OK";
    case IDCANCEL: return L"キャンセル";
    case IDABORT: return L"中止";
    case IDRETRY: return L"再試行";
    case IDIGNORE: return L"無視";
    case IDYES: return L"はい";
    case IDNO: return L"いいえ";
    case IDTRYAGAIN: return L"再実行";
    case IDCONTINUE: return L"続行";
    default: return std::to_wstring(answer);
  }
}

void UnattendedUi::Note(const std::wstring& text) {
  deployLog_.Append(text);
  if (installLog_ && installLog_->IsOpen()) {
    // A log that cannot be written must not change the run: the driver's own lines report it.
    std::wstring ignored;
    installlog::InstallLog(*installLog_, installlog::kLogWrite, text, L"", ignored);
  }
}

void UnattendedUi::SetDrives(std::vector<std::wstring> items, std::size_t selected) {
  drives_ = std::move(items);
  selected_ = selected;
}

void UnattendedUi::SetBackup(bool ticked, const std::wstring& folder) {
  backupTicked_ = ticked;
  backupFolder_ = folder;
}

// Only to the deploy log: the install log has its own line for every command. A text repeated
// right after itself (one per file of a copy) is written once.
void UnattendedUi::ShowStatus(int, const std::wstring& text) {
  if (text == lastStatus_) return;
  lastStatus_ = text;
  deployLog_.Append(L"状況：" + text);
}

int UnattendedUi::Message(const std::wstring& text, const std::wstring&, unsigned flags) {
  const int answer = DefaultAnswer(flags);
  Note(L"メッセージ：" + text);
  Note(L"応答：" + AnswerName(answer) + L"（既定のボタン）");
  return answer;
}

// No window of ours; what a started program or the shell posted to this thread is let through.
void UnattendedUi::ProcessMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// A failed run keeps its install log (a successful one deletes it); its last lines (the failing
// command and the reason) go to the deploy log, so whoever collects the deploy logs sees what
// failed without visiting the PC.
void UnattendedUi::CopyInstallLogTail(const std::wstring& path) {
  constexpr LONGLONG kTailBytes = 4096;
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;  // deleted after a success
  LARGE_INTEGER size{};
  std::string bytes;
  if (GetFileSizeEx(h, &size)) {
    const LONGLONG start = size.QuadPart > kTailBytes ? size.QuadPart - kTailBytes : 0;
    LARGE_INTEGER at{};
    at.QuadPart = start;
    bytes.resize(static_cast<std::size_t>(size.QuadPart - start));
    DWORD read = 0;
    if (!SetFilePointerEx(h, at, nullptr, FILE_BEGIN) ||
        !ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)) {
      read = 0;
    }
    bytes.resize(read);
    // A cut at the start may split a line or a double-byte character: the first line goes.
    if (start > 0) bytes.erase(0, bytes.find('\n') == std::string::npos ? bytes.size() : bytes.find('\n') + 1);
  }
  CloseHandle(h);
  if (bytes.empty()) return;
  Note(L"インストールログ " + path + L" の終わり：");
  std::wstring tail = text::FromAnsi(bytes);
  while (!tail.empty() && (tail.back() == L'\n' || tail.back() == L'\r')) tail.pop_back();
  Note(tail);
}

// The driver hands its log over at its start and takes it back at its end; a path set by then
// means the run opened the log.
void UnattendedUi::AttachInstallLog(installlog::LogFile* log) {
  installlog::LogFile* const previous = installLog_;
  installLog_ = log;
  if (!log && previous && !previous->Path().empty()) CopyInstallLogTail(previous->Path());
}

std::wstring UnattendedUi::SelectedDrive() { return selected_ < drives_.size() ? drives_[selected_] : L""; }

}  // namespace unattended
