#include <windows.h>

#include <memory>
#include <vector>

#include "common/error_text.h"
#include "common/list_reader.h"
#include "common/text.h"

namespace listfile {
namespace {

constexpr DWORD kChunkBytes = 64 * 1024;

struct HandleCloser {
  void operator()(HANDLE h) const { CloseHandle(h); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// A failed call that leaves no error code must still not read as success.
int LastErrorCode() {
  const DWORD code = GetLastError();
  return code != 0 ? static_cast<int>(code) : static_cast<int>(ERROR_READ_FAULT);
}

}  // namespace

int ReadListFile(const std::wstring& path, const std::function<bool(const std::wstring& line)>& onLine) {
  HANDLE raw = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (raw == INVALID_HANDLE_VALUE) return LastErrorCode();
  UniqueHandle file(raw);

  LineSplitter splitter([&onLine](std::string_view line) { return onLine(text::FromAnsi(CutAtNul(line))); },
                        kMaxLineBytes);
  std::vector<char> chunk(kChunkBytes);
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), chunk.data(), kChunkBytes, &got, nullptr)) return LastErrorCode();
    if (got == 0) break;
    if (!splitter.Feed(std::string_view(chunk.data(), got))) break;
  }
  if (splitter.Overlong()) return errtext::kInvalidInput;
  splitter.Finish();
  return 0;
}

}  // namespace listfile
