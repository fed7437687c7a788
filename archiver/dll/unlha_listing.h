// What an add remembers of the archive it left behind, for the next add and the convert of the same
// process: where the end marker lies, a key of every entry's name, and what the adds made sure of
// the entries they wrote. A backup makes one add per entry into the same work archive; without this
// each add would walk every header written so far again, and the convert would decode every entry
// again.
#pragma once
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>

#include "lzh_archive.h"

namespace unlha {

// Which file, in which state: the file's identity on its volume, its size and its last write.
struct ArchiveStamp {
  DWORD volume = 0;
  DWORD indexHigh = 0, indexLow = 0;
  std::uint64_t size = 0;
  FILETIME lastWrite{};
  bool operator==(const ArchiveStamp& other) const;
};

// The stamp of the file `file` refers to; false when the system cannot tell.
bool StampOf(HANDLE file, ArchiveStamp& stamp);
// The stamp of the file at `path`, through a handle of its own.
bool StampOfPath(const std::wstring& path, ArchiveStamp& stamp);

struct ArchiveListing {
  ArchiveStamp stamp;
  std::uint64_t endMarkerAt = 0;
  std::unordered_multiset<std::uint64_t> keys;  // the folded name keys of the entries
  lzh::CheckedEntries checked;                   // what the adds decoded of the entries they wrote
};

// Takes the listing of this process's last add: given back when `file` is still that archive as the
// add left it (the same file, size and last write, its end marker right after the entries), and
// forgotten in any case. Leaves the file position anywhere.
std::optional<ArchiveListing> TakeListing(HANDLE file);
void RememberListing(ArchiveListing listing);
void ForgetListing();

}  // namespace unlha
