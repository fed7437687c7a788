// What the checker reports: one finding per line and problem, with its severity and a stable code.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace lstcheck {

enum class Severity { kWarning, kError };

struct Finding {
  std::string file;      // as given or found, UTF-8
  int line = 0;          // 1-based; 0 for a finding about the whole file
  Severity severity = Severity::kError;
  std::string code;      // e.g. "unknown-key"; listed in README.md
  std::wstring message;  // what the program will do with the line
};

using Findings = std::vector<Finding>;

// file:line: error|warning: message [code]
std::string FormatText(const Finding& f);

// {"file":...,"line":...,"severity":...,"code":...,"message":...} on one line.
std::string FormatJson(const Finding& f);

// 0 without findings, 1 with warnings only, 2 with an error.
int ExitCodeOf(const Findings& findings);

}  // namespace lstcheck

namespace lstcheck {

// Adds findings of one file.
class Reporter {
 public:
  Reporter(std::string file, Findings& out) : file_(std::move(file)), out_(out) {}
  void Error(int line, const char* code, std::wstring message) { Add(line, Severity::kError, code, std::move(message)); }
  void Warning(int line, const char* code, std::wstring message) {
    Add(line, Severity::kWarning, code, std::move(message));
  }
  void Add(int line, Severity severity, const char* code, std::wstring message) {
    out_.push_back(Finding{file_, line, severity, code, std::move(message)});
  }

 private:
  std::string file_;
  Findings& out_;
};

}  // namespace lstcheck
