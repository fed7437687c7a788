// Bounded path text of the self-extracting program: every copy into its fixed buffers is checked,
// so a long path is refused instead of cut or written past the buffer. Plain Win32, no C++ library.
#pragma once
#include <windows.h>

namespace sfx {

// Appends as much as fits; false when the text was cut. A cut path names another file, so paths
// are refused when this fails; messages are merely shortened.
inline bool Append(wchar_t* out, int capacity, const wchar_t* text) {
  int n = lstrlenW(out);
  while (*text && n + 1 < capacity) out[n++] = *text++;
  out[n] = L'\0';
  return *text == L'\0';
}

// `out` = the folder part of `path` (up to and including its last '\') followed by `name`. False,
// with `out` emptied, when that does not fit `capacity` characters: a temporary name may be longer
// than the final name beside which it goes.
inline bool PathBeside(const wchar_t* path, const wchar_t* name, wchar_t* out, int capacity) {
  int folder = lstrlenW(path);
  while (folder > 0 && path[folder - 1] != L'\\') --folder;
  if (capacity < 1 || folder + lstrlenW(name) + 1 > capacity) {
    if (capacity >= 1) out[0] = L'\0';
    return false;
  }
  for (int i = 0; i < folder; ++i) out[i] = path[i];
  out[folder] = L'\0';
  return Append(out, capacity, name);
}

}  // namespace sfx
