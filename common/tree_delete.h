// Deleting through handles. Every folder is opened without following a link and judged by what
// its handle says it is; its entries are listed through that handle and opened relative to it,
// again without following a link, and checked to be the entry that was listed; and each entry is
// deleted through the handle it was judged by. So a link that appears at any moment, also one
// swapped in for a folder after the listing, is never entered: at most the link itself goes.
// Folders are compared by what they are (volume and file identity, the path the system resolved),
// never by how a path is spelled. Windows only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace treedelete {

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  Handle(Handle&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
  Handle& operator=(Handle&& o) noexcept {
    if (this != &o) {
      Close();
      h_ = o.h_;
      o.h_ = nullptr;
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { Close(); }
  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  void Close() {
    if (h_) CloseHandle(h_);
    h_ = nullptr;
  }

 private:
  HANDLE h_ = nullptr;
};

// What a file or folder is: its volume's serial number and its file identity on that volume.
struct Identity {
  std::uint64_t volume = 0;
  std::uint8_t file[16] = {};
  bool operator==(const Identity&) const = default;
};

std::optional<Identity> IdentityOf(HANDLE h);

// The path the system resolved for the handle, as "C:\..." or "\\server\share\...", without a
// trailing backslash except at a drive root; empty when the system cannot tell.
std::wstring FinalPathOf(HANDLE h);

// A file, folder or link opened without following a link.
struct Opened {
  Handle handle;
  DWORD attributes = 0;  // as the handle reports them
  std::wstring name;     // the path the handle reports, from the volume's root
  std::wstring path;     // the path as we spell it, for messages and the status display

  bool IsLink() const { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
  bool IsFolder() const { return !IsLink() && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
  bool IsFile() const { return !IsLink() && !(attributes & FILE_ATTRIBUTE_DIRECTORY); }
};

// Opens path (full, no trailing backslash except at a drive root) for listing, reading and
// deletion. The last part is not followed when it is a link: it is opened from its parent folder
// as OpenChild does. Links in the folders above are followed as the system resolves them.
std::optional<Opened> OpenPath(const std::wstring& path);

// As OpenPath, without the right to delete, for a folder held while others may go on listing it
// (Wine lets nobody list a folder that someone holds open with that right).
std::optional<Opened> OpenPathToRead(const std::wstring& path);

// Opens the entry `name` (one path part) of folder without following a link, and checks through
// the new handle that it is that entry: the path the handle reports must be the folder's followed
// by name (a system that follows the link anyway shows the path of its target). Nothing when the
// entry is missing, cannot be opened or is not that entry.
std::optional<Opened> OpenChild(const Opened& folder, const std::wstring& name);

// Opens relative, a path of parts below folder separated by single backslashes, part by part:
// each folder on the way must be a folder and no link.
std::optional<Opened> OpenBelow(const Opened& folder, std::wstring_view relative);

// The names of the entries of an opened folder, without "." and "..". False when the listing fails.
bool ListNames(const Opened& folder, std::vector<std::wstring>& names);

// Deletes the opened entry through its handle and closes it. With clearAttributes a file or folder
// with the read-only, hidden or system attribute loses them first. A folder goes only when it is
// empty; a link goes as the link. False when the system refuses.
bool DeleteOpened(Opened& entry, bool clearAttributes = true);

// Name match of the folder listing: "*" any run of characters, "?" one character, letters a to z
// without regard to case; "*" and "*.*" match every name.
bool MatchesPattern(std::wstring_view name, std::wstring_view pattern);

struct Rules {
  std::wstring pattern = L"*";  // the entries taken on every level
  bool removeLinks = false;     // a link goes as the link; else it stays and counts as left over
  bool keepProtectedFiles = false;  // a read-only, hidden or system file stays, not counted
  bool stopAtFailure = false;   // a level stops at its first entry that cannot be deleted
  std::function<void(const std::wstring& folderPath)> onFolder;  // each level, before it is listed
};

struct Outcome {
  int removed = 0;      // entries removed on the top level
  int leftOver = 0;     // entries on every level that should have gone and did not
  bool failed = false;  // the top level could not be listed, or stopped at a failure
};

// Deletes the entries of folder that match the pattern, depth first; the folder itself stays. The
// walk keeps its levels on the heap, so a tree of any depth leaves the caller's stack alone.
Outcome DeleteContents(const Opened& folder, const Rules& rules);

#ifdef VARNEL_TREE_DELETE_SEAM
// Test builds only: runs after a folder has been listed, before its entries are opened.
extern std::function<void(const std::wstring& folderPath)> afterListingForTest;
#endif

}  // namespace treedelete
