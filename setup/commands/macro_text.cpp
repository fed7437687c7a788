#include "setup/commands/macro_text.h"

#include <iterator>

#include "common/text.h"

namespace commands {
namespace {

// Project file lines get all eleven path macros.
constexpr setup::Macro kProjectMacros[] = {setup::kDP, setup::kD, setup::kID, setup::kI,  setup::kWS, setup::kW,
                                           setup::kM,  setup::kN, setup::kKL, setup::kCH, setup::kTS};

}  // namespace

std::wstring ReplaceMacroWith(const std::wstring& text, const std::wstring& name, const std::wstring& value,
                              UpperCaseFn upper) {
  if (name.empty()) return text;
  // Upper-casing keeps the length, so a position in the upper-cased copy is one in text.
  const std::wstring upperText = upper(text);
  const std::wstring upperName = upper(name);
  if (upperText.size() != text.size() || upperName.size() != name.size()) return text;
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

std::wstring ExpandMacrosWith(const std::wstring& text, const setup::MacroTable& macros, const setup::Macro* order,
                              std::size_t count, UpperCaseFn upper) {
  std::wstring out = text;
  for (std::size_t i = 0; i < count; ++i) out = ReplaceMacroWith(out, macros.names[order[i]], macros.values[order[i]], upper);
  return out;
}

bool IsMacroSectionHeader(std::wstring_view line) {
  return text::StartsWithNoCase(line, L"[MDB]") || text::StartsWithNoCase(line, L"[FUNCTION]") ||
         text::StartsWithNoCase(line, L"[MEXPATH]");
}

std::string_view ProjectFileLines::Rewrite(std::string_view raw) {
  const bool bracket = !raw.empty() && raw.front() == '[';
  if (bracket) inSection_ = false;
  if (!inSection_ && !bracket) return raw;
  const std::wstring line = codec_.fromAnsi(raw);
  if (IsMacroSectionHeader(line)) inSection_ = true;
  if (!inSection_) return raw;
  const std::wstring expanded =
      ExpandMacrosWith(line, macros_, kProjectMacros, std::size(kProjectMacros), codec_.upper);
  // A line without a macro keeps its bytes: the trip through text would turn bytes the code page
  // cannot map into substitute characters.
  if (expanded == line) return raw;
  rewritten_ = codec_.toAnsi(expanded);
  return rewritten_;
}

}  // namespace commands
