// The host's real CP932 conversion (iconv), standing in for the ANSI code page of a Japanese
// Windows system: list and settings bytes become text as the programs would see them.
#pragma once
#include <string>
#include <string_view>

namespace fuzzcp {

// CP932 bytes to text. A byte that starts no valid character becomes U+30FB, as the system's
// conversion substitutes; *valid (when given) tells whether that happened.
std::wstring FromCp932(std::string_view bytes, bool* valid = nullptr);

// Text to CP932 bytes; a character CP932 lacks becomes '?'.
std::string ToCp932(std::wstring_view text);

}  // namespace fuzzcp
