// A project file copied with its paths rewritten: macro table values and a file from the input,
// lines split by the list line rules, CP932 by the host's real conversion, upper-casing by a
// locale-like rule that also folds some letters outside a to z. Rules checked:
// - ReplaceMacroWith agrees with a plain reference (every occurrence, ignoring case, left to right,
//   the inserted value not searched again);
// - a line outside a macro section (told by a tracker of its own over the raw bytes) comes back as
//   the very bytes read; inside one it is the reference expansion, or the raw bytes when the
//   expansion changes nothing;
// - an empty macro table, or a line without "$", changes nothing;
// - with values that hold no "$" and no letter, no macro name is left in an expanded line.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "common/list_reader.h"
#include "cp932.h"
#include "fuzz_check.h"
#include "setup/commands/macro_text.h"

namespace {

constexpr setup::Macro kAll[] = {setup::kDP, setup::kD, setup::kID, setup::kI,  setup::kWS, setup::kW,
                                 setup::kM,  setup::kN, setup::kKL, setup::kCH, setup::kTS};

// Length-keeping upper-casing with a few of the foldings a locale makes beyond a to z.
wchar_t UpperChar(wchar_t c) {
  if (c >= L'a' && c <= L'z') return static_cast<wchar_t>(c - 32);
  if (c >= 0xFF41 && c <= 0xFF5A) return static_cast<wchar_t>(c - 32);                // full-width a to z
  if (c >= 0x00E0 && c <= 0x00FE && c != 0x00F7) return static_cast<wchar_t>(c - 32);  // Latin-1
  if (c >= 0x03B1 && c <= 0x03C9 && c != 0x03C2) return static_cast<wchar_t>(c - 32);  // Greek
  if (c == 0x017F) return L'S';  // long s
  if (c == 0x0131) return L'I';  // dotless i
  return c;
}

std::wstring Upper(std::wstring_view s) {
  std::wstring out(s);
  for (wchar_t& c : out) c = UpperChar(c);
  return out;
}

std::wstring FromAnsi(std::string_view bytes) { return fuzzcp::FromCp932(bytes); }
std::string ToAnsi(std::wstring_view text) { return fuzzcp::ToCp932(text); }

// Compares position by position; the reference of ReplaceMacroWith.
std::wstring ReferenceReplace(const std::wstring& text, const std::wstring& name, const std::wstring& value) {
  if (name.empty()) return text;
  std::wstring out;
  std::size_t i = 0;
  while (i < text.size()) {
    bool match = i + name.size() <= text.size();
    for (std::size_t k = 0; match && k < name.size(); ++k) match = UpperChar(text[i + k]) == UpperChar(name[k]);
    if (match) {
      out += value;
      i += name.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

std::wstring ReferenceExpand(const std::wstring& text, const setup::MacroTable& macros) {
  std::wstring out = text;
  for (setup::Macro m : kAll) out = ReferenceReplace(out, macros.names[m], macros.values[m]);
  return out;
}

bool StartsNoCase(std::string_view raw, std::string_view header) {
  if (raw.size() < header.size()) return false;
  for (std::size_t i = 0; i < header.size(); ++i) {
    char c = raw[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c != header[i]) return false;
  }
  return true;
}

bool IsHeaderBytes(std::string_view raw) {
  return StartsNoCase(raw, "[MDB]") || StartsNoCase(raw, "[FUNCTION]") || StartsNoCase(raw, "[MEXPATH]");
}

// A value that can neither carry a "$" nor complete one standing before it into a name.
bool IsInert(const std::wstring& value) {
  for (wchar_t c : value)
    if (c == L'$' || UpperChar(c) != c || (c >= L'A' && c <= L'Z') || (c >= 0xFF21 && c <= 0xFF3A)) return false;
  return true;
}

bool HoldsName(const std::wstring& text, const setup::MacroTable& macros) {
  const std::wstring upper = Upper(text);
  for (setup::Macro m : kAll)
    if (!macros.names[m].empty() && upper.find(Upper(macros.names[m])) != std::wstring::npos) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  setup::MacroTable macros;
  const std::uint8_t flags = in.ConsumeIntegral<std::uint8_t>();
  if (flags & 1) macros.names[setup::kM] = L"$M";  // defined with a [PYXE] section
  for (setup::Macro m : kAll) macros.values[m] = FromAnsi(in.ConsumeRandomLengthString(12));
  // A name of the input's own reaches case folding beyond the fixed names.
  if (flags & 2) macros.names[setup::kTS] = FromAnsi(in.ConsumeRandomLengthString(6));
  const std::string file = in.ConsumeRemainingBytesAsString();

  // Names begin with "$" unless the input gave one of its own.
  bool dollarNames = true;
  for (setup::Macro m : kAll) dollarNames = dollarNames && (macros.names[m].empty() || macros.names[m][0] == L'$');
  bool inert = dollarNames;
  for (setup::Macro m : kAll) inert = inert && IsInert(macros.values[m]);
  setup::MacroTable empty;
  empty.names.fill(L"");

  const commands::AnsiCodec codec{FromAnsi, ToAnsi, Upper};
  commands::ProjectFileLines lines(macros, codec);
  commands::ProjectFileLines unchanged(empty, codec);
  bool inSection = false;
  std::string written;
  listfile::LineSplitter splitter([&](std::string_view raw) {
    if (!raw.empty() && raw.front() == '[') inSection = IsHeaderBytes(raw);
    const std::string out(lines.Rewrite(raw));
    FUZZ_REQUIRE(lines.InMacroSection() == inSection);
    FUZZ_REQUIRE(unchanged.Rewrite(raw) == raw);
    if (!inSection || (dollarNames && raw.find('$') == std::string_view::npos)) {
      FUZZ_REQUIRE(out == raw);
    } else {
      const std::wstring line = FromAnsi(raw);
      const std::wstring expanded = ReferenceExpand(line, macros);
      FUZZ_REQUIRE(commands::ExpandMacrosWith(line, macros, kAll, std::size(kAll), Upper) == expanded);
      FUZZ_REQUIRE(out == (expanded == line ? std::string(raw) : ToAnsi(expanded)));
      if (inert) FUZZ_REQUIRE(!HoldsName(expanded, macros));
    }
    written += out;
    written += "\r\n";
    return true;
  });
  splitter.Feed(file);
  splitter.Finish();

  // Replacement on its own over the whole text, each name alone.
  const std::wstring text = FromAnsi(file);
  for (setup::Macro m : kAll) {
    const std::wstring replaced = commands::ReplaceMacroWith(text, macros.names[m], macros.values[m], Upper);
    FUZZ_REQUIRE(replaced == ReferenceReplace(text, macros.names[m], macros.values[m]));
    if (text.find(L'$') == std::wstring::npos && macros.names[m].find(L'$') == 0) FUZZ_REQUIRE(replaced == text);
  }
  // A file without "$" is copied byte for byte, up to its line ends.
  if (dollarNames && file.find('$') == std::string::npos) {
    std::string plain;
    listfile::LineSplitter copy([&](std::string_view raw) {
      plain.append(raw);
      plain += "\r\n";
      return true;
    });
    copy.Feed(file);
    copy.Finish();
    FUZZ_REQUIRE(written == plain);
  }
  return 0;
}
