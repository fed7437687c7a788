// Whether a path component read from an archive may be created inside the folder being restored
// to. Portable (no Windows header, no C++ library), so the self-extractor and the fuzz targets
// judge names by the same code.
#pragma once
#include <cstddef>

namespace lzh {

// One component, already converted from the archive's code page. Refused when it could leave the
// target folder or name something other than a plain file there: empty, "." and "..", separators,
// drive colons, wildcards and other characters Windows forbids in names, control characters,
// trailing dots or blanks (Windows drops them), and device names (CON, PRN, AUX, NUL, CONIN$,
// CONOUT$, COM0-9, LPT0-9, with or without an extension).
bool IsSafeComponent(const wchar_t* name, std::size_t n);

}  // namespace lzh
