#include "setup/commands/macros.h"

#include "common/text.h"
#include "setup/commands/macro_text.h"

namespace commands {

std::wstring ReplaceMacro(const std::wstring& text, const std::wstring& name, const std::wstring& value) {
  return ReplaceMacroWith(text, name, value, text::UpperLocale);
}

std::wstring ExpandCommandMacros(const std::wstring& entry, const setup::MacroTable& macros) {
  // "$CH" belongs to the project files only.
  static constexpr setup::Macro kOrder[] = {setup::kDP, setup::kD, setup::kID, setup::kI, setup::kWS,
                                            setup::kW,  setup::kM, setup::kN,  setup::kKL, setup::kTS};
  std::wstring out = entry;
  for (setup::Macro m : kOrder) out = ReplaceMacro(out, macros.names[m], macros.values[m]);
  return out;
}

}  // namespace commands
