// Text helpers shared by both programs. Text is UTF-16 (std::wstring) in memory; the ANSI code
// page is used only at the boundary (list, log and settings files, the ...A calls).
#pragma once
#include <string>
#include <string_view>

namespace text {

// Removes blanks and control characters (every code unit <= 32) at both ends.
std::wstring Trim(std::wstring_view s);

// Upper-cases the letters a to z only; every other character, full-width letters included, stays.
std::wstring UpperAscii(std::wstring_view s);

// True when s begins with prefix, the letters a to z compared without regard to case and every
// other character exactly.
bool StartsWithNoCase(std::wstring_view s, std::wstring_view prefix);

// Ordinal comparison of UTF-16 code units; a proper prefix sorts first. Result <0, 0 or >0.
int CompareOrdinal(std::wstring_view a, std::wstring_view b);

#ifdef _WIN32
// Upper-casing by the system's locale rules (CharUpperBuffW).
std::wstring UpperLocale(std::wstring_view s);

// UTF-16 to the ANSI code page (CP_ACP); characters it cannot represent become the system's
// substitute character.
std::string ToAnsi(std::wstring_view s);

// ANSI code page (CP_ACP) to UTF-16.
std::wstring FromAnsi(std::string_view s);
#endif

}  // namespace text
