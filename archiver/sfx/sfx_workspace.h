// The self-extractor's working memory and its held folders: the folders on the way to the
// target, the target and the folders of the current entry below it, each opened relative to the
// one above and judged through its handle. Plain Win32, no C++ library.
#pragma once
#include <windows.h>
#include <winternl.h>

#include <cstdint>

#include "lh5_decoder.h"
#include "lzh_header.h"
#include "sfx_walk.h"
#include "sfx_writer.h"

namespace sfx {

constexpr int kPathCapacity = 32768;

// Everything big lives here, allocated once: no globals, no C++ library.
struct Workspace {
  lzh::Lh5Decoder decoder;
  std::uint8_t header[lzh::kMaxHeaderSize + 1];
  std::uint8_t io[2][kChunk];  // one is decoded into while the writer thread writes the other
  Writer writer;
  wchar_t path[kPathCapacity];      // \\?\ + target + entry path, for messages
  wchar_t temp[kPathCapacity];
  wchar_t component[kPathCapacity];  // the last one read: the entry's own name
  int componentLength;
  wchar_t own[kPathCapacity];
  // Every folder and file is opened relative to the handle of the folder above it, never by its
  // full path, so a folder swapped for a link after it was checked cannot redirect what is written.
  // From the volume's root down to the target too: the folders above it are held for the run.
  HANDLE above[kPathCapacity / 2];  // the volume's root and the folders below it, down to the target's parent
  int aboveLength;
  HANDLE root;                        // the target folder, held for the whole run
  // The folders of the current entry below the target, held (not to be renamed or removed by
  // others) until an entry in another folder comes; a path of N characters has fewer than N/2
  // folders. Entries of one folder follow each other, so each folder is opened and checked once.
  HANDLE chain[kPathCapacity / 2];
  int chainEnds[kPathCapacity / 2];  // where each held folder's name ends in chainNames
  bool chainCreated[kPathCapacity / 2];  // made by this run: nothing of anyone else's was in it
  int chainLength;
  bool folderCreated;  // the current entry's folder was made by this run
  wchar_t chainNames[kPathCapacity];
  wchar_t rootFinal[kPathCapacity];  // its path as the system resolves it
  int rootFinalLength;
  wchar_t final[kPathCapacity];
  alignas(8) std::uint8_t name[sizeof(UNICODE_STRING) + kPathCapacity * sizeof(wchar_t)];
  alignas(8) std::uint8_t rename[sizeof(FILE_RENAME_INFORMATION) + kPathCapacity * sizeof(wchar_t)];
};

enum class PathResult { kOk, kUnsafe, kLink, kNotFolder, kCannotCreate, kTooLong };

constexpr ACCESS_MASK kFolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;
// Others may read and write in our folders but neither rename nor remove them while we work.
constexpr ULONG kFolderShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

NTSTATUS OpenIn(HANDLE parent, const wchar_t* name, int length, ACCESS_MASK access, ULONG share, ULONG disposition,
                ULONG options, HANDLE& out, bool* created = nullptr, bool exactCase = false);
bool InsideTarget(Workspace& w, HANDLE h);
bool SetAttributes(HANDLE h, DWORD attributes);
void DeleteThrough(HANDLE h);
void CloseChain(Workspace& w, int keep = 0);
PathResult BuildPath(Workspace& w, const wchar_t* target, const lzh::HeaderInfo& info, bool isDirectory, HANDLE& folder);
PathResult OpenTarget(Workspace& w, const wchar_t* target);
void CloseTarget(Workspace& w);

}  // namespace sfx
