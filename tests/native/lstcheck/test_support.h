// Helpers of the list checker tests: lists written as CP932 files in a scratch folder, and the
// findings reduced to what the tests compare.
#pragma once
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "tools/lstcheck/findings.h"

namespace lstcheck_test {

// A scratch folder, removed again.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::filesystem::path& path() const { return path_; }
  // Writes text (UTF-8 in the source, written as CP932 with CR LF line ends) at relative.
  std::filesystem::path WriteList(const std::string& relative, const std::string& utf8Text) const;
  // Writes bytes as they are.
  std::filesystem::path WriteBytes(const std::string& relative, const std::string& bytes) const;

 private:
  std::filesystem::path path_;
};

// What a test expects of one finding.
struct Expected {
  int line;
  std::string code;
  lstcheck::Severity severity;
  // A part of the English text that tells this finding from the others of its code (optional).
  const wchar_t* text = nullptr;
  bool operator<(const Expected& o) const { return std::tie(line, code, severity) < std::tie(o.line, o.code, o.severity); }
  bool operator==(const Expected& o) const { return line == o.line && code == o.code && severity == o.severity; }
};

std::vector<Expected> Reduce(const lstcheck::Findings& findings);
std::string Describe(const std::vector<Expected>& list);

constexpr lstcheck::Severity E = lstcheck::Severity::kError;
constexpr lstcheck::Severity W = lstcheck::Severity::kWarning;

}  // namespace lstcheck_test
