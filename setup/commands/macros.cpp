#include "setup/commands/macros.h"

#include "common/text.h"

namespace commands {

std::wstring ReplaceMacro(const std::wstring& text, const std::wstring& name, const std::wstring& value) {
  if (name.empty()) return text;
  // Upper-casing keeps the length, so a position in the upper-cased copy is one in text.
  const std::wstring upperText = text::UpperLocale(text);
  const std::wstring upperName = text::UpperLocale(name);
  std::wstring out;
  std::size_t from = 0;
  for (std::size_t at = upperText.find(upperName); at != std::wstring::npos;
       at = upperText.find(upperName, from)) {
    out.append(text, from, at - from);
    out += value;
    from = at + name.size();
  }
  out.append(text, from, std::wstring::npos);
  return out;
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
