// lstcheck: checks Stagehand.lst and Doorman.lst for lines the programs would skip or read
// differently than they look. See README.md.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/lstcheck/lstcheck.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// UTF-8 text as it is: JSON is UTF-8, and so is a terminal on the build host and a redirected
// output. A Windows console gets the text as UTF-16, so that Japanese reads right whatever its
// code page (a Japanese console is CP932).
void Write(const std::string& text, FILE* stream) {
  if (text.empty()) return;
#ifdef _WIN32
  HANDLE handle = GetStdHandle(stream == stdout ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
    const int size = static_cast<int>(text.size());
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), n);
    // In pieces, for consoles that refuse a long write; a piece never splits a surrogate pair.
    bool written = true;
    for (std::size_t at = 0; written && at < wide.size();) {
      std::size_t n = wide.size() - at < 8192 ? wide.size() - at : 8192;
      if (at + n < wide.size() && IS_HIGH_SURROGATE(wide[at + n - 1])) --n;
      DWORD done = 0;
      written = WriteConsoleW(handle, wide.data() + at, static_cast<DWORD>(n), &done, nullptr) != 0;
      at += n;
    }
    if (written) return;
  }
#endif
  std::fwrite(text.data(), 1, text.size(), stream);
}

int Run(std::vector<std::filesystem::path::string_type> args) {
  std::string out, err;
  const int code = lstcheck::RunCommandLine(args, out, err);
  Write(out, stdout);
  Write(err, stderr);
  return code;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) { return Run({argv + 1, argv + argc}); }
#else
int main(int argc, char** argv) { return Run({argv + 1, argv + argc}); }
#endif
