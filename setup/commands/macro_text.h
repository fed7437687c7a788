// Macro replacement and the project-file line rules without any Windows call: the locale
// upper-casing and the ANSI code page conversions are passed in, so the rules build and are
// fuzzed natively. macros.h and runtime_prep.h give the Windows forms.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "setup/control/setup_state.h"

namespace commands {

// Upper-casing that keeps the length of the text (the system's locale rules on Windows).
using UpperCaseFn = std::wstring (*)(std::wstring_view);

// ReplaceMacro with the upper-casing given.
std::wstring ReplaceMacroWith(const std::wstring& text, const std::wstring& name, const std::wstring& value,
                              UpperCaseFn upper);

// text with the macros of order replaced one after another, each over the whole text.
std::wstring ExpandMacrosWith(const std::wstring& text, const setup::MacroTable& macros, const setup::Macro* order,
                              std::size_t count, UpperCaseFn upper);

// The conversions between the ANSI code page and text that a project file copy uses.
struct AnsiCodec {
  std::wstring (*fromAnsi)(std::string_view);
  std::string (*toAnsi)(std::wstring_view);
  UpperCaseFn upper;
};

// True when the line is the header of a macro section: "[MDB]", "[FUNCTION]" or "[MEXPATH]" at
// its start, the letters a to z in any case.
bool IsMacroSectionHeader(std::wstring_view line);

// The line rules of a project file copy, fed one line (without its break) at a time in file order.
// A macro section runs from its header up to the next other "[" line; its lines, the header
// included, get all eleven path macros. Every other line, and a line the macros leave as it was,
// comes back as the very bytes read.
class ProjectFileLines {
 public:
  ProjectFileLines(const setup::MacroTable& macros, const AnsiCodec& codec) : macros_(macros), codec_(codec) {}

  // The bytes to write for raw; valid until the next call.
  std::string_view Rewrite(std::string_view raw);

  bool InMacroSection() const { return inSection_; }

 private:
  const setup::MacroTable& macros_;
  AnsiCodec codec_;
  bool inSection_ = false;
  std::string rewritten_;
};

}  // namespace commands
