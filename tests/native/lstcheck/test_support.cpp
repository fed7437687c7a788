#include "tests/native/lstcheck/test_support.h"

#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <stdexcept>

namespace lstcheck_test {
namespace {

std::string ToCp932(const std::string& utf8) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  std::string out(utf8.size() * 2 + 16, '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  char* dst = out.data();
  std::size_t dstLeft = out.size();
  const std::size_t rc = iconv(cd, &in, &inLeft, &dst, &dstLeft);
  iconv_close(cd);
  if (rc == static_cast<std::size_t>(-1)) throw std::runtime_error("test text is not CP932: " + utf8);
  out.resize(out.size() - dstLeft);
  return out;
}

}  // namespace

ScratchDir::ScratchDir() {
  static std::atomic<int> counter{0};
  path_ = std::filesystem::temp_directory_path() /
          ("lstcheck-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path ScratchDir::WriteBytes(const std::string& relative, const std::string& bytes) const {
  const std::filesystem::path p = path_ / relative;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
  return p;
}

std::filesystem::path ScratchDir::WriteList(const std::string& relative, const std::string& utf8Text) const {
  std::string crlf;
  for (char c : utf8Text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return WriteBytes(relative, ToCp932(crlf));
}

std::vector<Expected> Reduce(const lstcheck::Findings& findings) {
  std::vector<Expected> out;
  for (const auto& f : findings) out.push_back({f.line, f.code, f.severity});
  std::sort(out.begin(), out.end());
  return out;
}

std::string Describe(const std::vector<Expected>& list) {
  std::string s;
  for (const auto& e : list)
    s += "  line " + std::to_string(e.line) + " " + e.code +
         (e.severity == lstcheck::Severity::kError ? " error\n" : " warning\n");
  return s.empty() ? "  (none)\n" : s;
}

}  // namespace lstcheck_test
