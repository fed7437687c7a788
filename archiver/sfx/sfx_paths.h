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

// `out` = the long form of the full folder path `folder`: "C:\dir" gives "\\?\C:\dir",
// "\\server\share\dir" gives "\\?\UNC\server\share\dir", a long form stays; trailing separators are
// dropped except the drive root's own ("\\?\C:\"). Returns the length of the root that no folder
// creation may touch ("\\?\C:" or "\\?\UNC\server\share"), or 0, with `out` emptied, when the
// folder has no drive or share root or does not fit.
inline int LongFolder(const wchar_t* folder, wchar_t* out, int capacity) {
  const auto fail = [&] {
    if (capacity >= 1) out[0] = L'\0';
    return 0;
  };
  if (capacity < 1) return 0;
  out[0] = L'\0';
  const bool isLong = folder[0] == L'\\' && folder[1] == L'\\' && folder[2] == L'?' && folder[3] == L'\\';
  const bool unc = isLong ? (folder[4] == L'U' || folder[4] == L'u') && (folder[5] == L'N' || folder[5] == L'n') &&
                                (folder[6] == L'C' || folder[6] == L'c') && folder[7] == L'\\'
                          : folder[0] == L'\\' && folder[1] == L'\\';
  bool ok = true;
  if (!isLong) ok = Append(out, capacity, unc ? L"\\\\?\\UNC\\" : L"\\\\?\\");
  if (!ok || !Append(out, capacity, isLong || !unc ? folder : folder + 2)) return fail();
  int root = 0;
  if (unc) {
    // "\\?\UNC\" then the server and the share, each a name of its own.
    int i = 8, parts = 0;
    while (parts < 2) {
      const int start = i;
      while (out[i] != L'\0' && out[i] != L'\\') ++i;
      if (i == start) return fail();
      if (++parts < 2) {
        if (out[i] != L'\\') return fail();
        ++i;
      }
    }
    root = i;
  } else {
    if (lstrlenW(out) < 6) return fail();
    const wchar_t letter = out[4] | 0x20;
    if (!(letter >= L'a' && letter <= L'z' && out[5] == L':' && (out[6] == L'\\' || out[6] == L'\0'))) return fail();
    root = 6;
    if (out[6] == L'\0' && !Append(out, capacity, L"\\")) return fail();
  }
  int n = lstrlenW(out);
  while (n > root + 1 && out[n - 1] == L'\\') out[--n] = L'\0';
  if (unc && n == root + 1) out[--n] = L'\0';
  return root;
}

// Appends "\" and `name` to the folder path `out`, without doubling the separator of a drive root.
inline bool AppendComponent(wchar_t* out, int capacity, const wchar_t* name) {
  const int n = lstrlenW(out);
  if (n == 0 || out[n - 1] != L'\\') {
    if (!Append(out, capacity, L"\\")) return false;
  }
  return Append(out, capacity, name);
}

}  // namespace sfx
