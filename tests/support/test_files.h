// File helpers shared by the Windows tests.
#pragma once
#include <windows.h>

#include <string>

namespace testfiles {

// Removes a folder with everything in it; read-only files go too, links are removed and never
// followed. The folder may be written with or without its trailing backslash.
inline void RemoveTree(std::wstring folder) {
  while (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring path = folder + L"\\" + name;
      SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      const DWORD a = found.dwFileAttributes;
      if ((a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT)) RemoveTree(path);
      if (a & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveDirectoryW(path.c_str());
      } else {
        DeleteFileW(path.c_str());
      }
    } while (FindNextFileW(h, &found));
    FindClose(h);
  }
  RemoveDirectoryW(folder.c_str());
}

// Removes the data folder VORNICK_SYS from every drive of the test prefix that the programs search,
// so that one left by an aborted run cannot change what a test sees. Tests that use it hold the
// varnel_data_folder lock.
inline void RemoveDataFolders() {
  for (const wchar_t* root : {L"C:\\", L"D:\\", L"E:\\", L"F:\\", L"N:\\"})
    RemoveTree(std::wstring(root) + L"VORNICK_SYS");
}

}  // namespace testfiles
