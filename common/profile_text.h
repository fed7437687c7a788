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

}  // namespace profile
