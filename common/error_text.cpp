/*
 * Turns error codes into Japanese user text. Each public function looks in its own fixed table
 * first and asks Windows only for codes without a row; if Windows has no text either, a general
 * sentence is used. The I/O and copy tables differ for the same code, 3 for example, so they must
 * not be merged.
 */
#include <windows.h>

#include <memory>

#include "common/error_text.h"

namespace errtext {
namespace {

constexpr std::size_t kIoSystemChars = 513;
constexpr wchar_t kOtherError[] = L"その他のエラーが発生しました。";
constexpr wchar_t kLogPrefix[] = L"ログファイルエラー:";

// FormatMessageW allocates its buffer with LocalAlloc, so it must go back through LocalFree, not
// delete.
struct LocalFreer {
  void operator()(wchar_t* p) const { LocalFree(p); }
};

// The known rows of a table; nullptr when the code has no row.
const wchar_t* IoTableText(int code) {
  switch (code) {
    case 2: return L"ファイルが見つかりません。";
    case 3: return L"装置が使用できません。";
    case 4: return L"開いているファイルが多すぎます。";
    case 5: return L"アクセスできません。";
    case kReadPastEnd: return L"ファイルの最後に到達しました。";
    case kDiskFull: return L"ディスクに空き容量がありあません。";
    case kInvalidInput: return L"入力値が無効です。";
    default: return nullptr;
  }
}

// The limit applies to the system's text only; the general sentence is never cut.
std::wstring SystemTextOrOther(int code, std::size_t maxChars) {
  std::wstring text = SystemMessage(static_cast<unsigned long>(code), maxChars);
  return text.empty() ? std::wstring(kOtherError) : text;
}

}  // namespace

std::wstring SystemMessage(unsigned long code, std::size_t maxChars) {
  wchar_t* raw = nullptr;
  // The system allocates, so a long text is cut here instead of failing for a small buffer.
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      0, reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
  if (n == 0 || raw == nullptr) return {};
  // Taken over before the string is built, so the buffer is freed even if that allocation throws.
  std::unique_ptr<wchar_t, LocalFreer> owner(raw);
  std::wstring text(raw, n);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n')) text.pop_back();
  // Cut after the line break is removed, so CR LF does not use up any of maxChars.
  if (text.size() > maxChars) text.resize(maxChars);
  return text;
}

std::wstring IoErrorMessage(int code) {
  if (const wchar_t* known = IoTableText(code)) return known;
  return SystemTextOrOther(code, kIoSystemChars);
}

// maxSystemChars limits only the system's part; the path in front is added whole, so the result
// can be longer.
std::wstring CopyErrorMessage(int code, const std::wstring& path, std::size_t maxSystemChars) {
  const std::wstring named = L"(" + path + L")";
  switch (code) {
    case 2: return named + L"ファイルが見つかりません。";
    case 3: return named + L"ファイル名が無効です。";
    case 4: return L"開いているファイルが多すぎます。";
    case 5: return named + L"アクセスできません。";
    case kReadPastEnd: return named + L"ファイルの最後に到達しました。";
    case kDiskFull: return named + L"ディスクに空き容量がありません。";
    case kInvalidInput: return L"入力値が無効です。";
    default: return named + SystemTextOrOther(code, maxSystemChars);
  }
}

std::wstring LogErrorMessage(int code) { return kLogPrefix + IoErrorMessage(code); }

}  // namespace errtext
