// The text side of the profile helpers, without any Windows call: what a profile read answers is
// turned into values and key names here. Portable, so it is fuzzed natively.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace profile {

// The characters to keep of a value read into a buffer of capacity characters (capacity > 0) when
// the call answered n: a cut answer keeps capacity - 1, the room left for the NUL.
std::size_t ValueLength(std::size_t n, std::size_t capacity);

// Whether a key list read into size characters is complete (answer n), or the buffer must grow;
// a list already at maxSize is taken as it is. The characters to keep go to keep.
bool KeyListComplete(std::size_t n, std::size_t size, std::size_t maxSize, std::size_t& keep);

// The key names of a key list (each name ended by a NUL; a last name without one counts, empty
// names between two NULs too).
std::vector<std::wstring> SplitKeyList(std::wstring_view list);

// The text of a profile file (ANSI bytes) with key=value set in section: an existing line of the
// key (names compared ignoring the case of a-z) is replaced, else one is added after the section's
// last entry, else the section is added at the end. Line ends are CR LF.
std::string WithValue(std::string_view text, std::string_view section, std::string_view key, std::string_view value);

// The value of key in section of a profile file's text (names compared ignoring the case of a-z),
// blanks around it and one pair of enclosing quotes removed, at most 511 characters; empty when
// the section or key is missing.
std::string ValueOf(std::string_view text, std::string_view section, std::string_view key);

}  // namespace profile
