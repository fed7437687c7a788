// Self-extracting program: this program followed by an LZH archive (written by UNLHA32.DLL's s
// command). Run by an operator it proposes the folder the data came from, lets the operator pick
// another and extracts everything there. For scripts:
//
//   <name>.EXE /s [/d <folder>] [/y]
//     /s           unattended: no window, no question; the result is the exit code
//     /d <folder>  restore into <folder> (also /d:<folder>); default: the recorded folder
//     /y           overwrite files in the target that are newer than the archived ones
//                  (without /y they are kept and the exit code is 5)
//
// Exit codes: 0 restored, 1 bad arguments, 2 archive missing or damaged, 3 cannot write,
// 4 unsafe name in the archive, 5 newer files kept, 6 cancelled, 7 unexpected fault.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include "sfx_extract.h"

namespace {

constexpr int kFolderCapacity = 32768;
constexpr int kBrowseId = 1001;
constexpr int kEditId = 1002;
constexpr int kFileId = 1003;
constexpr int kProgressId = 1004;
constexpr int kProgressEnd = 1000;
constexpr UINT_PTR kProgressTimer = 1;
// Sent by the extracting thread: a newer file to ask about, the next file, the end.
constexpr UINT kAskNewerMessage = WM_APP + 1;
constexpr UINT kFileMessage = WM_APP + 2;
constexpr UINT kDoneMessage = WM_APP + 3;
// The progress bar (drawn here, see ProgressProc) and the system's progress bar messages it takes.
constexpr wchar_t kProgressClass[] = L"LzhSfxProgress";
constexpr UINT kPbmSetPos = WM_USER + 2, kPbmSetRange32 = WM_USER + 6, kPbmGetRange = WM_USER + 7,
               kPbmGetPos = WM_USER + 8;
constexpr int kProgressPosition = 0, kProgressRange = sizeof(LONG_PTR);
const wchar_t kCaption[] = L"LZH 自己解凍";

struct Ui {
  HWND window = nullptr;
  HWND edit = nullptr;
  HWND file = nullptr;
  HWND progress = nullptr;
  bool busy = false;
  int exitCode = sfx::kExitCancelled;
  wchar_t folder[kFolderCapacity];
};

// Asked on the window's thread, which owns the window the question belongs to.
int AskNewerNow(HWND window, const wchar_t* path) {
  wchar_t text[1200];
  wsprintfW(text, L"展開先のファイルの方が新しくなっています。上書きしますか？\n\n%.900s", path);
  return MessageBoxW(window, text, kCaption, MB_YESNOCANCEL | MB_ICONQUESTION);
}

sfx::NewerFile AskNewer(void* context, const wchar_t* path) {
  int answer = static_cast<int>(
      SendMessageW(static_cast<Ui*>(context)->window, kAskNewerMessage, 0, reinterpret_cast<LPARAM>(path)));
  return answer == IDYES ? sfx::NewerFile::kOverwrite : answer == IDNO ? sfx::NewerFile::kKeep : sfx::NewerFile::kCancel;
}

void ShowFile(void* context, const wchar_t* path) {
  SendMessageW(static_cast<Ui*>(context)->window, kFileMessage, 0, reinterpret_cast<LPARAM>(path));
}

// Set once before anything else runs; read by the fault filter, which gets no context.
bool unattendedRun = false;

// A fault (an access violation or any other exception) anywhere in this program ends it with
// a message and its own exit code rather than silently or in a system crash dialog. Files already
// restored stay; the one being written is only ever under a temporary name.
LONG WINAPI ReportFault(EXCEPTION_POINTERS*) {
  if (!unattendedRun)
    MessageBoxW(nullptr, L"予期しないエラーが発生したため、展開を中止しました。展開先のファイルを確認してください。", kCaption,
                MB_OK | MB_ICONERROR | MB_TASKMODAL | MB_SETFOREGROUND);
  ExitProcess(sfx::kExitUnexpected);
}

// Libraries loaded while the program runs come from the system folder only: a DLL lying beside
// this program (a backup copied into Downloads or onto a share) must never be taken for a system
// one. SetDefaultDllDirectories is missing on unpatched old systems, hence the lookup.
void RestrictLibrarySearch() {
  SetDllDirectoryW(L"");
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  using SetDefaultFn = BOOL(WINAPI*)(DWORD);
  FARPROC found = kernel ? GetProcAddress(kernel, "SetDefaultDllDirectories") : nullptr;
  if (found) reinterpret_cast<SetDefaultFn>(reinterpret_cast<void*>(found))(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

sfx::NewerFile KeepNewer(void*, const wchar_t*) { return sfx::NewerFile::kKeep; }
sfx::NewerFile OverwriteNewer(void*, const wchar_t*) { return sfx::NewerFile::kOverwrite; }

// The extractor works with \\?\ paths, which Windows takes literally: make the folder the operator
// gave (relative, with "/" or "..") a full path first, then drop trailing separators. A folder
// whose full path does not fit is emptied: a cut path would name another folder.
void PrepareFolder(wchar_t* folder) {
  if (folder[0] != L'\0') {
    auto* full = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, kFolderCapacity * sizeof(wchar_t)));
    DWORD n = full ? GetFullPathNameW(folder, kFolderCapacity, full, nullptr) : 0;
    if (n > 0 && n < kFolderCapacity) lstrcpynW(folder, full, kFolderCapacity);
    else folder[0] = L'\0';
    if (full) HeapFree(GetProcessHeap(), 0, full);
  }
  int n = lstrlenW(folder);
  while (n > 3 && (folder[n - 1] == L'\\' || folder[n - 1] == L'/')) folder[--n] = L'\0';
}

int CALLBACK BrowseCallback(HWND window, UINT message, LPARAM, LPARAM data) {
  if (message == BFFM_INITIALIZED) SendMessageW(window, BFFM_SETSELECTIONW, TRUE, data);
  return 0;
}

void Browse(Ui& ui) {
  GetWindowTextW(ui.edit, ui.folder, kFolderCapacity);
  BROWSEINFOW info{};
  info.hwndOwner = ui.window;
  info.lpszTitle = L"展開先のフォルダを選んでください。";
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  info.lpfn = BrowseCallback;
  info.lParam = reinterpret_cast<LPARAM>(ui.folder);
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
  if (!chosen) return;
  wchar_t path[MAX_PATH];
  if (SHGetPathFromIDListW(chosen, path)) SetWindowTextW(ui.edit, path);
  CoTaskMemFree(chosen);
}

sfx::Extraction extraction;  // its message buffer is large; one run per process

DWORD WINAPI ExtractThread(void* context) {
  auto* ui = static_cast<Ui*>(context);
  const int code = sfx::ExtractAll(extraction);
  PostMessageW(ui->window, kDoneMessage, static_cast<WPARAM>(code), 0);
  return 0;
}

void ShowProgress(Ui& ui, bool finished, int code) {
  const LONG64 total = extraction.bytesTotal, done = extraction.bytesDone;
  int position = total > 0 ? static_cast<int>(done * kProgressEnd / total)
                            : (finished && code == sfx::kExitOk ? kProgressEnd : 0);
  if (position > kProgressEnd) position = kProgressEnd;
  SendMessageW(ui.progress, kPbmSetPos, static_cast<WPARAM>(position), 0);
}

// The extraction runs on its own thread; this one keeps the window painted and the progress moving.
void Extract(Ui& ui) {
  GetWindowTextW(ui.edit, ui.folder, kFolderCapacity);
  PrepareFolder(ui.folder);
  if (ui.folder[0] == L'\0') {
    MessageBoxW(ui.window, L"展開先のフォルダを指定してください。", kCaption, MB_OK | MB_ICONWARNING);
    return;
  }
  extraction.targetFolder = ui.folder;
  extraction.askNewer = AskNewer;
  extraction.startFile = ShowFile;
  extraction.context = &ui;
  extraction.bytesTotal = 0;
  extraction.bytesDone = 0;
  EnableWindow(ui.window, FALSE);
  ui.busy = true;
  SetTimer(ui.window, kProgressTimer, 100, nullptr);
  HANDLE thread = CreateThread(nullptr, 0, &ExtractThread, &ui, 0, nullptr);
  if (thread) {
    CloseHandle(thread);
  } else {
    ExtractThread(&ui);  // runs here; the end arrives as a posted message all the same
  }
}

void Finish(Ui& ui, int code) {
  KillTimer(ui.window, kProgressTimer);
  ShowProgress(ui, true, code);
  ui.busy = false;
  ui.exitCode = code;
  EnableWindow(ui.window, TRUE);
  MessageBoxW(ui.window, extraction.message, kCaption,
              MB_OK | (code == sfx::kExitOk ? MB_ICONINFORMATION : code == sfx::kExitNewerKept ? MB_ICONWARNING : MB_ICONERROR));
  DestroyWindow(ui.window);
}

// A progress bar of our own: the system's lives in a library that, once loaded, loads others by
// the ordinary search, so a library planted beside this program could come in with it. It takes
// the system progress bar's messages for its range and position.
LRESULT CALLBACK ProgressProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kPbmSetRange32:
      SetWindowLongPtrW(bar, kProgressRange, lParam > 0 ? lParam : 1);
      InvalidateRect(bar, nullptr, FALSE);
      return 0;
    case kPbmSetPos: {
      LONG_PTR previous = GetWindowLongPtrW(bar, kProgressPosition);
      if (previous != static_cast<LONG_PTR>(wParam)) {
        SetWindowLongPtrW(bar, kProgressPosition, static_cast<LONG_PTR>(wParam));
        InvalidateRect(bar, nullptr, FALSE);
      }
      return previous;
    }
    case kPbmGetPos: return GetWindowLongPtrW(bar, kProgressPosition);
    case kPbmGetRange: return wParam ? 0 : GetWindowLongPtrW(bar, kProgressRange);
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(bar, &paint);
      RECT all, done;
      GetClientRect(bar, &all);
      done = all;
      const LONG_PTR range = GetWindowLongPtrW(bar, kProgressRange);
      const LONG_PTR position = GetWindowLongPtrW(bar, kProgressPosition);
      done.right = all.left + static_cast<LONG>((all.right - all.left) * (range > 0 ? position : 0) / (range > 0 ? range : 1));
      FillRect(dc, &done, GetSysColorBrush(COLOR_HIGHLIGHT));
      RECT rest = all;
      rest.left = done.right;
      FillRect(dc, &rest, GetSysColorBrush(COLOR_WINDOW));
      EndPaint(bar, &paint);
      return 0;
    }
  }
  return DefWindowProcW(bar, message, wParam, lParam);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* ui = reinterpret_cast<Ui*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_COMMAND:
      if (!ui) break;
      switch (LOWORD(wParam)) {
        case kBrowseId: Browse(*ui); return 0;
        case IDOK: Extract(*ui); return 0;
        case IDCANCEL:
          if (!ui->busy) DestroyWindow(window);
          return 0;
      }
      break;
    case kAskNewerMessage:
      return ui ? AskNewerNow(window, reinterpret_cast<const wchar_t*>(lParam)) : IDCANCEL;
    case kFileMessage:
      if (ui) SetWindowTextW(ui->file, reinterpret_cast<const wchar_t*>(lParam));
      return 0;
    case WM_TIMER:
      if (ui && wParam == kProgressTimer) ShowProgress(*ui, false, 0);
      return 0;
    case kDoneMessage:
      if (ui) Finish(*ui, static_cast<int>(wParam));
      return 0;
    case WM_CLOSE:
      // A file is never left half-written: closing waits for the end of the extraction.
      if (!ui || !ui->busy) DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND AddControl(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, int x, int y, int w, int h, int id) {
  HWND control = CreateWindowExW(lstrcmpW(cls, L"EDIT") == 0 ? WS_EX_CLIENTEDGE : 0, cls, text, WS_CHILD | WS_VISIBLE | style,
                                 x, y, w, h, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
  return control;
}

int RunWithWindow(HINSTANCE instance, Ui& ui) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  WNDCLASSW cls{};
  cls.lpfnWndProc = WindowProc;
  cls.hInstance = instance;
  cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  cls.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  cls.lpszClassName = L"LzhSelfExtractor";
  RegisterClassW(&cls);
  WNDCLASSW bar{};
  bar.lpfnWndProc = ProgressProc;
  bar.hInstance = instance;
  bar.cbWndExtra = 2 * sizeof(LONG_PTR);
  bar.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  bar.lpszClassName = kProgressClass;
  RegisterClassW(&bar);
  ui.window = CreateWindowExW(WS_EX_DLGMODALFRAME, cls.lpszClassName, kCaption, WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT,
                              CW_USEDEFAULT, 500, 220, nullptr, nullptr, instance, nullptr);
  SetWindowLongPtrW(ui.window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&ui));
  AddControl(ui.window, L"STATIC", L"書庫のファイルを次のフォルダに展開します。", 0, 12, 12, 460, 20, 0);
  ui.edit = AddControl(ui.window, L"EDIT", ui.folder, ES_AUTOHSCROLL | WS_TABSTOP, 12, 38, 370, 24, kEditId);
  AddControl(ui.window, L"BUTTON", L"参照...", BS_PUSHBUTTON | WS_TABSTOP, 390, 38, 84, 24, kBrowseId);
  AddControl(ui.window, L"BUTTON", L"展開", BS_DEFPUSHBUTTON | WS_TABSTOP, 290, 84, 88, 28, IDOK);
  AddControl(ui.window, L"BUTTON", L"キャンセル", BS_PUSHBUTTON | WS_TABSTOP, 386, 84, 88, 28, IDCANCEL);
  ui.file = AddControl(ui.window, L"STATIC", L"", SS_PATHELLIPSIS | SS_NOPREFIX, 12, 124, 462, 20, kFileId);
  ui.progress = AddControl(ui.window, kProgressClass, L"", WS_BORDER, 12, 148, 462, 18, kProgressId);
  SendMessageW(ui.progress, kPbmSetRange32, 0, kProgressEnd);
  ShowWindow(ui.window, SW_SHOWNORMAL);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (!IsDialogMessageW(ui.window, &message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  CoUninitialize();
  return ui.exitCode;
}

bool IsSwitch(const wchar_t* arg, wchar_t letter) {
  return (arg[0] == L'/' || arg[0] == L'-') && (arg[1] == letter || arg[1] == letter - 32);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  RestrictLibrarySearch();
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  // /s is known before the rest of the arguments, so that a fault while reading them already
  // stays silent in an unattended run.
  for (int i = 1; argv && i < argc; ++i)
    if (IsSwitch(argv[i], L's') && argv[i][2] == L'\0') unattendedRun = true;
  SetUnhandledExceptionFilter(ReportFault);

  static Ui ui;
  bool silent = false, overwrite = false, haveFolder = false;
  for (int i = 1; argv && i < argc; ++i) {
    const wchar_t* arg = argv[i];
    if (IsSwitch(arg, L's') && arg[2] == L'\0') {
      silent = true;
    } else if (IsSwitch(arg, L'y') && arg[2] == L'\0') {
      overwrite = true;
    } else if (IsSwitch(arg, L'd') && (arg[2] == L':' || arg[2] == L'\0')) {
      const wchar_t* folder = arg[2] == L':' ? arg + 3 : (i + 1 < argc ? argv[++i] : L"");
      lstrcpynW(ui.folder, folder, kFolderCapacity);
      haveFolder = ui.folder[0] != L'\0';
      if (!haveFolder) return sfx::kExitUsage;
    } else {
      if (!silent) MessageBoxW(nullptr, L"使い方: /s [/d <展開先フォルダ>] [/y]", kCaption, MB_OK | MB_ICONERROR);
      return sfx::kExitUsage;
    }
  }
  wchar_t recorded[kFolderCapacity / 2];
  const bool archived = sfx::ReadRecordedFolder(recorded, kFolderCapacity / 2);
  if (!haveFolder) lstrcpynW(ui.folder, recorded, kFolderCapacity);
  if (!archived) {
    if (!silent) MessageBoxW(nullptr, L"このプログラムには書庫が含まれていないか、書庫が壊れています。", kCaption, MB_OK | MB_ICONERROR);
    return sfx::kExitBadArchive;
  }
  if (!silent) return RunWithWindow(instance, ui);

  PrepareFolder(ui.folder);
  if (ui.folder[0] == L'\0') return sfx::kExitUsage;
  extraction.targetFolder = ui.folder;
  extraction.askNewer = overwrite ? OverwriteNewer : KeepNewer;
  extraction.context = nullptr;
  return sfx::ExtractAll(extraction);
}
