// What the checker reports: one finding per line and problem, with its severity, a stable code and
// its message in English and Japanese.
#pragma once
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "tools/lstcheck/messages.h"

namespace lstcheck {

struct Finding {
  std::string file;        // as given or found, UTF-8
  int line = 0;            // 1-based; 0 for a finding about the whole file
  Severity severity = Severity::kError;
  std::string code;        // e.g. "unknown-key"; listed in README.md
  std::wstring message;    // what the program will do with the line
  std::wstring messageJa;  // the same in Japanese
};

using Findings = std::vector<Finding>;

// file:line: error|warning: message [code], in the given language (severity word included).
std::string FormatText(const Finding& f, Lang lang = Lang::kEn);

// {"file":...,"line":...,"severity":...,"code":...,"message":...,"message_ja":...} on one line;
// the same in every language.
std::string FormatJson(const Finding& f);

// 0 without findings, 1 with warnings only, 2 with an error.
int ExitCodeOf(const Findings& findings);

// Adds findings of one file.
class Reporter {
 public:
  Reporter(std::string file, Findings& out) : file_(std::move(file)), out_(out) {}
  // The finding of a catalogue message, its places filled with args.
  void Report(int line, Msg msg, std::initializer_list<Arg> args = {}) {
    const MessageEntry& entry = EntryOf(msg);
    out_.push_back(Finding{file_, line, entry.severity, entry.code, Fill(entry.en, args, Lang::kEn),
                           Fill(entry.ja, args, Lang::kJa)});
  }

 private:
  std::string file_;
  Findings& out_;
};

}  // namespace lstcheck
