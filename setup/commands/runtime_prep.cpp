#include "setup/commands/runtime_prep.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "common/error_text.h"
#include "common/list_reader.h"
#include "common/text.h"
#include "setup/commands/file_ops.h"
#include "setup/commands/macro_text.h"
#include "setup/commands/macros.h"
#include "setup/commands/safe_replace.h"
#include "setup/commands/shortcuts.h"

namespace runtimeprep {
namespace {

// The copy error table's system text may be long here.
constexpr std::size_t kSystemTextChars = 513;
constexpr std::size_t kReadChunk = 65536;
// Longer than any line a project file holds by far, and small enough that a damaged file (one
// line of gigabytes) is refused instead of read into memory.
constexpr std::size_t kMaxProjectLineBytes = 4u << 20;
// Output is gathered and written in blocks; a line longer than this is written on its own.
constexpr std::size_t kWriteBlock = 65536;
constexpr wchar_t kCopyFailed[] = L"ＰＲＪファイルの複写に失敗しました。";

// List entries and EXECPYXE= get the macros up to "$N" (project file lines all eleven).
constexpr setup::Macro kEntryMacros[] = {setup::kDP, setup::kD, setup::kID, setup::kI,
                                         setup::kWS, setup::kW, setup::kM,  setup::kN};

template <std::size_t N>
std::wstring Expand(const std::wstring& text, const setup::MacroTable& macros, const setup::Macro (&order)[N]) {
  std::wstring out = text;
  for (setup::Macro m : order) out = commands::ReplaceMacro(out, macros.names[m], macros.values[m]);
  return out;
}

struct HandleCloser {
  using pointer = HANDLE;
  void operator()(HANDLE h) const {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

int WriteErrorCode(DWORD error) {
  if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) return errtext::kDiskFull;
  return static_cast<int>(error);
}

// Buffered writer of the destination; remembers the first write error.
class Output {
 public:
  explicit Output(HANDLE h) : h_(h) {}
  bool Put(std::string_view bytes) {
    if (error_) return false;
    buffer_.append(bytes);
    return buffer_.size() < kWriteBlock || Flush();
  }
  bool Flush() {
    std::size_t done = 0;
    while (!error_ && done < buffer_.size()) {
      DWORD n = 0;
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer_.size() - done, 1u << 30));
      if (!WriteFile(h_, buffer_.data() + done, want, &n, nullptr)) error_ = WriteErrorCode(GetLastError());
      else if (n == 0) error_ = errtext::kDiskFull;
      done += n;
    }
    buffer_.clear();
    return !error_;
  }
  int Error() const { return error_; }

 private:
  HANDLE h_;
  std::string buffer_;
  int error_ = 0;
};

bool CopyFailed(int code, const std::wstring& path, setup::OperatorUi& ui, std::wstring& pendingMessage) {
  pendingMessage = errtext::CopyErrorMessage(code, path, kSystemTextChars);
  ui.StopStatusAnimation();
  return false;
}

bool Log(RuntimeContext& c, const std::wstring& line) {
  return installlog::InstallLog(c.log, installlog::kLogWrite, line, c.folders.install, c.pendingMessage);
}

}  // namespace

bool CopyProjectFile(const std::wstring& source, const std::wstring& destination, const setup::MacroTable& macros,
                     setup::OperatorUi& ui, std::wstring& pendingMessage) {
  ui.ShowStatus(setup::kStatusCopyFile, destination + L" （ＰＲＪ複写）");
  // No write sharing on the source: a destination that names the source itself cannot replace it
  // while it is read.
  UniqueHandle in(CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (in.get() == INVALID_HANDLE_VALUE) return CopyFailed(static_cast<int>(GetLastError()), source, ui, pendingMessage);

  // The lines go to a temporary file beside the destination, which replaces it only when complete:
  // a failed copy (disk full) leaves the old project file as it was. Creating the destination anew
  // refuses a read-only, hidden or system file, so the replacement does too.
  if (!safereplace::HasFileName(destination))
    return CopyFailed(ERROR_PATH_NOT_FOUND, destination, ui, pendingMessage);
  if (const DWORD refused = safereplace::CheckReplaceable(
          destination, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
    return CopyFailed(static_cast<int>(refused), destination, ui, pendingMessage);
  std::wstring temp;
  UniqueHandle out(INVALID_HANDLE_VALUE);
  for (unsigned attempt = 0; attempt < safereplace::kTempAttempts && out.get() == INVALID_HANDLE_VALUE; ++attempt) {
    temp = safereplace::TempBeside(destination, attempt);
    out.reset(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (out.get() == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
      return CopyFailed(static_cast<int>(GetLastError()), destination, ui, pendingMessage);
  }
  if (out.get() == INVALID_HANDLE_VALUE) return CopyFailed(ERROR_FILE_EXISTS, destination, ui, pendingMessage);
  // The temporary file goes on every way out that does not make it the destination, an exception
  // (a failed allocation) included.
  struct TempGuard {
    UniqueHandle& out;
    const std::wstring& temp;
    bool armed = true;
    ~TempGuard() {
      if (!armed) return;
      out.reset();
      safereplace::Discard(temp);
    }
  } guard{out, temp};
  const auto discard = [&](int code, const std::wstring& path) {
    out.reset();
    safereplace::Discard(temp);
    guard.armed = false;
    return CopyFailed(code, path, ui, pendingMessage);
  };

  Output writer(out.get());
  commands::ProjectFileLines lines(macros, {text::FromAnsi, text::ToAnsi, text::UpperLocale});
  // Lines are split by the list files' rules (LF or CR LF; a last line without a break counts); a
  // line over the bound is damage, not a line to hold in memory.
  listfile::LineSplitter splitter(
      [&](std::string_view raw) { return writer.Put(lines.Rewrite(raw)) && writer.Put("\r\n"); },
      kMaxProjectLineBytes);

  std::string chunk(kReadChunk, '\0');
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(in.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &n, nullptr))
      return discard(static_cast<int>(GetLastError()), source);
    if (n == 0) break;
    if (!splitter.Feed(std::string_view(chunk.data(), n))) break;
  }
  if (splitter.Overlong()) return discard(errtext::kInvalidInput, source);
  if (!writer.Error()) splitter.Finish();
  if (!writer.Flush()) return discard(writer.Error(), destination);
  guard.armed = false;
  if (!CloseHandle(out.release())) {
    const DWORD error = GetLastError();
    safereplace::Discard(temp);
    return CopyFailed(WriteErrorCode(error), destination, ui, pendingMessage);
  }
  in.reset();
  if (const DWORD error = safereplace::Commit(temp, destination))
    return CopyFailed(static_cast<int>(error), destination, ui, pendingMessage);
  ui.StopStatusAnimation();
  return true;
}

bool PrepareRuntime(RuntimeContext& c) {
  if (!c.list.pyxeSection) return true;
  c.ui.ShowStatus(setup::kStatusFindComputer, L"ＰＹＸＥの環境設定");
  if (!Log(c, L"PYXE=" + c.folders.pyxeFolder)) return false;

  for (const std::wstring& written : c.list.projectCopies) {
    if (written.empty()) break;
    const std::wstring entry = Expand(written, c.macros, kEntryMacros);
    if (!Log(c, L"PrjCpy=" + entry)) return false;
    const std::size_t comma = entry.find(L',');
    std::wstring detail;
    std::wstring destination;
    if (comma == std::wstring::npos) {
      // The entry names no SOURCE,DESTINATION pair: a failed copy, named by the whole entry.
      detail = errtext::CopyErrorMessage(ERROR_PATH_NOT_FOUND, entry, kSystemTextChars);
      destination = entry;
    } else {
      destination = entry.substr(comma + 1);
      if (CopyProjectFile(entry.substr(0, comma), destination, c.macros, c.ui, c.pendingMessage)) continue;
      detail = c.pendingMessage;
    }
    if (!Log(c, detail)) return false;
    c.pendingMessage = kCopyFailed + destination;
    return false;
  }

  shortcuts::RemoveOldShortcuts(c.list.shortcutRemovals, c.macros.values[setup::kW] + L"\\");

  if (!c.list.execPyxe.empty()) {
    const std::wstring commandLine = Expand(c.list.execPyxe, c.macros, kEntryMacros);
    if (!Log(c, commandLine)) return false;
    if (!fileops::RunAndWait(commandLine, c.ui, c.pendingMessage)) return false;
  }
  c.ui.HideStatus();
  return true;
}

}  // namespace runtimeprep
