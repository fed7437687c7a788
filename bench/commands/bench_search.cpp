// FindInFolderTree against a plain depth-first FindFirstFileW walk of the same tree (5,000
// folders, 50,000 files), for an absent name, once of a long shape and once of the 8.3 shape.
//   bench_commands_search [FOLDER]   (default C:\, off the drives the tests search)
#include <string>

#include "bench_util.h"
#include "setup/safeguards/folder_search.h"

namespace {

// The plain walk: list every folder, recurse into every subfolder.
void PlainWalk(const std::wstring& folder, std::size_t& entries) {
  WIN32_FIND_DATAW d;
  HANDLE h = FindFirstFileW((folder + L"*.*").c_str(), &d);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    ++entries;
    const std::wstring name = d.cFileName;
    if ((d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != L"." && name != L"..")
      PlainWalk(folder + name + L"\\", entries);
  } while (FindNextFileW(h, &d));
  FindClose(h);
}

void Build(const std::wstring& root) {
  CreateDirectoryW(root.c_str(), nullptr);
  // 50 top folders x 10 middle x 10 leaves = 5,000 leaf folders (5,550 in all), 10 files each.
  for (int a = 0; a < 50; ++a) {
    const std::wstring fa = root + L"a" + std::to_wstring(a) + L"\\";
    CreateDirectoryW(fa.c_str(), nullptr);
    for (int b = 0; b < 10; ++b) {
      const std::wstring fb = fa + L"b" + std::to_wstring(b) + L"\\";
      CreateDirectoryW(fb.c_str(), nullptr);
      for (int c = 0; c < 10; ++c) {
        const std::wstring fc = fb + L"c" + std::to_wstring(c) + L"\\";
        CreateDirectoryW(fc.c_str(), nullptr);
        for (int f = 0; f < 10; ++f) {
          HANDLE h = CreateFileW((fc + L"file" + std::to_wstring(f) + L".dat").c_str(), GENERIC_WRITE, 0, nullptr,
                                 CREATE_NEW, 0, nullptr);
          if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        }
      }
    }
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring root = std::wstring(argc > 1 ? argv[1] : L"C:\\") + L"bench_search_tree\\";
  if (GetFileAttributesW((root + L"a49\\b9\\c9\\file9.dat").c_str()) == INVALID_FILE_ATTRIBUTES) {
    wprintf(L"building the tree (kept for the next run) ...\n");
    Build(root);
  }
  // A long name is compared with the long names listed; a name of the 8.3 shape also with the
  // short names, which the listing then has to carry.
  const wchar_t* const names[] = {L"absent.name", L"ABSENT~1.NAM"};
  double plain = 1e9, ours[2] = {1e9, 1e9};
  std::size_t entries = 0;
  for (int round = 0; round < 3; ++round) {
    entries = 0;
    double t0 = bench::Seconds();
    PlainWalk(root, entries);
    plain = std::min(plain, bench::Seconds() - t0);
    for (int n = 0; n < 2; ++n) {
      t0 = bench::Seconds();
      const std::wstring found = foldersearch::FindInFolderTree(root, names[n]);
      ours[n] = std::min(ours[n], bench::Seconds() - t0);
      if (!found.empty()) return 1;
    }
  }
  for (int n = 0; n < 2; ++n) {
    wprintf(L"tree walk over %zu entries for %ls: plain %.3f s, FindInFolderTree %.3f s, speed ratio %.2f "
            L"(goal >= 0.80)\n",
            entries, names[n], plain, ours[n], plain / ours[n]);
  }
  return 0;
}
