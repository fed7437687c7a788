// Path macro expansion of command entries. Windows only (locale-aware upper-casing).
#pragma once
#include <string>

#include "setup/control/setup_state.h"

namespace commands {

// text with every occurrence of name replaced by value. Matching ignores letter case by the
// system's locale rules, runs left to right without overlap, and does not search the inserted
// value again. An empty name changes nothing.
std::wstring ReplaceMacro(const std::wstring& text, const std::wstring& name, const std::wstring& value);

// A command entry with the path macros of the table replaced, each over the whole entry in the
// order "$DP", "$D", "$ID", "$I", "$WS", "$W", "$M", "$N", "$KL", "$TS" (a longer name before the
// shorter one it starts with). "$CH" is left as written.
std::wstring ExpandCommandMacros(const std::wstring& entry, const setup::MacroTable& macros);

}  // namespace commands
