// lstcheck: checks Stagehand.lst and Doorman.lst for lines the programs would skip or read
// differently than they look. See README.md.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/lstcheck/lstcheck.h"

namespace {

int Run(std::vector<std::filesystem::path::string_type> args) {
  std::string out, err;
  const int code = lstcheck::RunCommandLine(args, out, err);
  // UTF-8 bytes as they are: JSON is UTF-8, and so is a terminal on the build host.
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fwrite(err.data(), 1, err.size(), stderr);
  return code;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) { return Run({argv + 1, argv + argc}); }
#else
int main(int argc, char** argv) { return Run({argv + 1, argv + argc}); }
#endif
