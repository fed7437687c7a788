#include "setup/commands/file_ops.h"

#include <windows.h>

#include <memory>
#include <vector>

#include "common/error_text.h"
#include "common/process.h"
#include "common/tree_delete.h"
#include "setup/commands/safe_replace.h"

namespace fileops {

#ifdef VARNEL_APPEND_SEAM
std::function<bool(int write)> appendWriteForTest;
#endif

namespace {

constexpr wchar_t kCaption[] = L"Stagehand";
constexpr std::size_t kSystemTextChars = 256;
// How often a long copy lets the window handle its messages.
constexpr ULONGLONG kPumpIntervalMs = 50;

struct HandleCloser {
  using pointer = HANDLE;
  void operator()(HANDLE h) const {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// Lets the window breathe during a long copy without paying for a message check per block. The
// first call comes as the copy starts and always handles them, which paints the status text.
class MessagePump {
 public:
  explicit MessagePump(setup::OperatorUi& ui) : ui_(ui) {}
  void Tick() {
    const ULONGLONG now = GetTickCount64();
    if (now - last_ >= kPumpIntervalMs) {
      ui_.ProcessMessages();
      last_ = now;
    }
  }

 private:
  setup::OperatorUi& ui_;
  ULONGLONG last_ = 0;
};

DWORD CALLBACK CopyProgress(LARGE_INTEGER, LARGE_INTEGER, LARGE_INTEGER, LARGE_INTEGER, DWORD, DWORD, HANDLE,
                            HANDLE, LPVOID data) {
  static_cast<MessagePump*>(data)->Tick();
  return PROGRESS_CONTINUE;
}

// Windows' copy refuses to replace a read-only, hidden or system file with access denied; Wine's
// copy replaces it. Checking first gives the same outcome everywhere.
constexpr DWORD kRefusedByCopy = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// The platform's copy into a temporary file beside destination, which then replaces it: a copy
// that fails halfway (disk full, a read error) leaves the destination as it was. The attributes
// are reset on the temporary file, so the real name never holds the source's read-only or hidden,
// and again after the replacement, which gives the file the attributes it had before.
// Returns 0 or the error; attributeError gets the error of the reset, which does not fail the copy.
DWORD CopyReplacing(const std::wstring& source, const std::wstring& destination, MessagePump& pump,
                    DWORD& attributeError) {
  // A destination without a file name cannot be written anyway; the platform's copy says why.
  if (!safereplace::HasFileName(destination)) {
    if (!CopyFileExW(source.c_str(), destination.c_str(), CopyProgress, &pump, nullptr, 0)) return GetLastError();
    return 0;
  }
  if (const DWORD refused = safereplace::CheckReplaceable(destination, kRefusedByCopy)) return refused;
  for (unsigned attempt = 0; attempt < safereplace::kTempAttempts; ++attempt) {
    const std::wstring temp = safereplace::TempBeside(destination, attempt);
    if (!CopyFileExW(source.c_str(), temp.c_str(), CopyProgress, &pump, nullptr, COPY_FILE_FAIL_IF_EXISTS)) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;  // another's name
      safereplace::Discard(temp);
      return error;
    }
    if (!SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_ARCHIVE)) attributeError = GetLastError();
    if (const DWORD error = safereplace::Commit(temp, destination)) return error;
    if (attributeError == 0 && GetFileAttributesW(destination.c_str()) != FILE_ATTRIBUTE_ARCHIVE &&
        !SetFileAttributesW(destination.c_str(), FILE_ATTRIBUTE_ARCHIVE)) {
      attributeError = GetLastError();
    }
    return 0;
  }
  return ERROR_FILE_EXISTS;
}

bool CopyMode(const std::wstring& source, const std::wstring& destination, setup::OperatorUi& ui,
              std::wstring& pendingMessage) {
  ui.ShowStatus(setup::kStatusCopyFile, destination + L" （複写）");
  MessagePump pump(ui);
  DWORD attributeError = 0;
  if (const DWORD error = CopyReplacing(source, destination, pump, attributeError)) {
    std::wstring text = errtext::SystemMessage(error, kSystemTextChars);
    pendingMessage = text.empty() ? source + L" -> " + destination + L" ファイルの複写に失敗しました。" : text;
    ui.StopStatusAnimation();
    return false;
  }
  if (attributeError != 0)
    ui.Message(errtext::SystemMessage(attributeError, kSystemTextChars), kCaption, MB_OK | MB_ICONERROR);
  ui.StopStatusAnimation();
  return true;
}

// The file layer's code for a failed write: disk full is its own row of the table.
int WriteErrorCode(DWORD error) {
  if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) return errtext::kDiskFull;
  return static_cast<int>(error);
}

// The append's steps; on failure returns the copy error table's code and the path it names.
struct AppendError {
  int code = 0;
  const std::wstring* path = nullptr;
};

// Cuts the destination back to what it was before the append: its original length and, when the
// append began on its end-of-file mark, the mark itself; the last-write time as well.
void RestoreDestination(HANDLE out, const LARGE_INTEGER& originalSize, const LARGE_INTEGER& position,
                        const FILETIME& written) {
  if (!SetFilePointerEx(out, position, nullptr, FILE_BEGIN) || !SetEndOfFile(out)) return;
  if (position.QuadPart < originalSize.QuadPart) {
    DWORD n = 0;
    WriteFile(out, &kEndOfFileMark, 1, &n, nullptr);
  }
  SetFileTime(out, nullptr, nullptr, &written);
}

// Writes one block of an append; number counts the append's writes from 1.
bool WriteBlock(HANDLE out, const unsigned char* data, DWORD size, DWORD& put, [[maybe_unused]] int number) {
#ifdef VARNEL_APPEND_SEAM
  if (appendWriteForTest && !appendWriteForTest(number)) {
    SetLastError(ERROR_DISK_FULL);
    return false;
  }
#endif
  return WriteFile(out, data, size, &put, nullptr) != FALSE;
}

AppendError AppendFile(const std::wstring& source, const std::wstring& destination, MessagePump& pump) {
  const auto err = [](int code, const std::wstring& path) { return AppendError{code, &path}; };
  // Read sharing only: a destination that is the source itself (under any name) then fails to
  // open instead of growing while it is read.
  UniqueHandle in(CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (in.get() == INVALID_HANDLE_VALUE) return err(static_cast<int>(GetLastError()), source);
  // Windows refuses to open a read-only file for writing; Wine run as root opens it.
  const DWORD attributes = GetFileAttributesW(destination.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    return err(ERROR_ACCESS_DENIED, destination);
  UniqueHandle out(CreateFileW(destination.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (out.get() == INVALID_HANDLE_VALUE) return err(static_cast<int>(GetLastError()), destination);

  LARGE_INTEGER size{};
  FILETIME written{};
  if (!GetFileSizeEx(out.get(), &size) || !GetFileTime(out.get(), nullptr, nullptr, &written))
    return err(static_cast<int>(GetLastError()), destination);
  // An empty destination has no last byte to look at: the source is written from its start.
  LARGE_INTEGER position{};
  if (size.QuadPart > 0) {
    LARGE_INTEGER last{};
    last.QuadPart = size.QuadPart - 1;
    unsigned char byte = 0;
    DWORD got = 0;
    if (!SetFilePointerEx(out.get(), last, nullptr, FILE_BEGIN) || !ReadFile(out.get(), &byte, 1, &got, nullptr))
      return err(static_cast<int>(GetLastError()), destination);
    if (got != 1) return err(errtext::kReadPastEnd, destination);
    position.QuadPart = byte == kEndOfFileMark ? last.QuadPart : size.QuadPart;
  }
  if (!SetFilePointerEx(out.get(), position, nullptr, FILE_BEGIN))
    return err(static_cast<int>(GetLastError()), destination);

  // From the first write on, a failure (disk full, a read error of the source) undoes the append.
  const auto undo = [&](AppendError e) {
    const DWORD error = GetLastError();
    RestoreDestination(out.get(), size, position, written);
    SetLastError(error);
    return e;
  };
  std::vector<unsigned char> block(kAppendBlock);
  int writes = 0;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(in.get(), block.data(), static_cast<DWORD>(block.size()), &got, nullptr))
      return undo(err(static_cast<int>(GetLastError()), source));
    if (got == 0) break;
    DWORD put = 0;
    if (!WriteBlock(out.get(), block.data(), got, put, ++writes))
      return undo(err(WriteErrorCode(GetLastError()), destination));
    if (put != got) return undo(err(errtext::kDiskFull, destination));
    pump.Tick();
  }
  out.reset();
  in.reset();
  return {};
}

bool AppendMode(const std::wstring& source, const std::wstring& destination, setup::OperatorUi& ui,
                std::wstring& pendingMessage) {
  ui.ShowStatus(setup::kStatusCopyFile, destination + L" （追加）");
  MessagePump pump(ui);
  const AppendError e = AppendFile(source, destination, pump);
  ui.StopStatusAnimation();
  if (e.code != 0) {
    pendingMessage = errtext::CopyErrorMessage(e.code, *e.path, kSystemTextChars);
    return false;
  }
  return true;
}

// The entries of an opened folder, as DeleteFolderTree describes; the status shows each level below.
bool DeleteTreeBelow(const treedelete::Opened& folder, const std::wstring& pattern, setup::OperatorUi& ui) {
  if (!folder.IsFolder()) return false;
  treedelete::Rules rules;
  rules.pattern = pattern;
  rules.removeLinks = true;
  rules.keepProtectedFiles = true;
  rules.stopAtFailure = true;
  rules.onFolder = [&ui, &folder](const std::wstring& path) {
    if (path != folder.path) ui.ShowStatus(setup::kStatusDeleteFile, path + L"\\ （ホルダ削除）");
  };
  const treedelete::Outcome outcome = treedelete::DeleteContents(folder, rules);
  return !outcome.failed && outcome.removed > 0;
}

}  // namespace

bool CopyOneFile(const std::wstring& source, const std::wstring& destination, bool append,
                 setup::OperatorUi& ui, std::wstring& pendingMessage) {
  return append ? AppendMode(source, destination, ui, pendingMessage)
                : CopyMode(source, destination, ui, pendingMessage);
}

bool DeleteOneFile(const std::wstring& path, setup::OperatorUi& ui) {
  ui.ShowStatus(setup::kStatusDeleteFile, path + L" （削除）");
  return DeleteFileW(path.c_str()) != FALSE;
}

// Through handles (common/tree_delete.h): a folder swapped for a link while the tree is deleted is
// never entered; a link goes as the link.
bool DeleteFolderTree(const std::wstring& folder, const std::wstring& pattern, setup::OperatorUi& ui) {
  ui.ShowStatus(setup::kStatusDeleteFile, folder + L" （ホルダ削除）");
  const auto opened = treedelete::OpenPath(folder);
  return opened && DeleteTreeBelow(*opened, pattern, ui);
}

bool RemoveFolderTree(const std::wstring& folder, setup::OperatorUi& ui) {
  ui.ShowStatus(setup::kStatusDeleteFile, folder + L"\\ （ホルダ削除）");
  auto opened = treedelete::OpenPath(folder);
  // Folders only: a file named by mistake (or a link that stands for a file) stays.
  if (!opened || !(opened->attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  if (opened->IsFolder()) DeleteTreeBelow(*opened, L"*.*", ui);
  return treedelete::DeleteOpened(*opened, false);
}

void WaitForStarted(HANDLE process, setup::OperatorUi& ui) {
  // The started program's windows may come to the front while it runs.
  ui.SetTopmost(false);
  proc::WaitWithMessages(process);
  ui.SetTopmost(true);
  CloseHandle(process);
}

bool RunAndWait(const std::wstring& commandLine, setup::OperatorUi& ui, std::wstring& pendingMessage) {
  DWORD error = 0;
  HANDLE process = proc::StartNoWindow(commandLine, &error);
  if (process == nullptr) {
    pendingMessage = L"プログラム" + commandLine + L"を実行できません。";
    return false;
  }
  WaitForStarted(process, ui);
  return true;
}

}  // namespace fileops
