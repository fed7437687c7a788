#include <algorithm>
#include <map>
#include <unordered_map>
#include <memory>
#include <vector>

#include "unlha_commands.h"
#include "unlha_errors.h"
#include "unlha_listing.h"
#include "win_file_io.h"

namespace unlha {
namespace {

constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE;

std::uint64_t Join64(DWORD high, DWORD low) { return (std::uint64_t{high} << 32) | low; }
std::uint64_t FromFileTime(const FILETIME& t) { return Join64(t.dwHighDateTime, t.dwLowDateTime); }

// One name in a folder holds at most this many characters; a longer pattern matches nothing.
constexpr std::size_t kMaxNameLength = 255;

std::vector<std::wstring> SplitPath(const std::wstring& path) {
  std::vector<std::wstring> parts;
  std::wstring part;
  for (wchar_t c : path) {
    if (c == L'\\' || c == L'/') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

std::wstring WithSlash(std::wstring folder) {
  if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
  return folder;
}

// A stored path longer than this cannot fit a header (its folder part goes into one extended
// header of at most 4 KiB): the walk goes no deeper, so its cost stays bounded on any tree.
constexpr std::size_t kMaxStoredPath = 4096;

struct Found {
  std::size_t parent;  // index in Collector::found, or kTop
  std::wstring name;
  std::size_t length;  // characters of the path below the base folder, separators included
  WIN32_FIND_DATAW data;
};
constexpr std::size_t kTop = ~std::size_t{0};

struct Collector {
  std::vector<std::wstring> prefix;  // the entry's folders below the base folder
  std::wstring prefixFolder;         // the base folder with them, ending in '\'
  std::vector<Found> found;
  bool tooLong = false;

  std::size_t Add(std::size_t parent, const std::wstring& name, const WIN32_FIND_DATAW& data) {
    std::size_t length = parent == kTop ? 0 : found[parent].length + 1;
    if (parent == kTop)
      for (const auto& part : prefix) length += part.size() + 1;
    found.push_back({parent, name, length + name.size(), data});
    return found.size() - 1;
  }

  // The names from the top-level item down to item `index`.
  std::vector<std::wstring> Names(std::size_t index) const {
    std::vector<std::wstring> names;
    for (std::size_t i = index; i != kTop; i = found[i].parent) names.push_back(found[i].name);
    return std::vector<std::wstring>(names.rbegin(), names.rend());
  }
  std::vector<std::wstring> Components(std::size_t index) const {
    std::vector<std::wstring> components = prefix;
    for (auto& name : Names(index)) components.push_back(std::move(name));
    return components;
  }
  std::wstring FullPath(std::size_t index) const {
    std::wstring path = prefixFolder;
    const auto names = Names(index);
    for (std::size_t i = 0; i < names.size(); ++i) path += (i > 0 ? L"\\" : L"") + names[i];
    return path;
  }

  // A folder named by the entry is stored with everything below it, in the order of a depth-first
  // walk: each folder right after its parent's entry and before its parent's next sibling. The
  // walk keeps its own stack of listed folders, so a deep tree costs memory, never the call stack.
  void AddTree(std::size_t root) {
    struct Level {
      std::size_t parent;
      std::vector<WIN32_FIND_DATAW> entries;
      std::size_t next = 0;
    };
    std::vector<Level> stack;
    auto list = [&](std::size_t parent) {
      Level level{parent, {}};
      WIN32_FIND_DATAW data;
      HANDLE find = FindFirstFileExW(ExtendedPath(WithSlash(FullPath(parent)) + L"*").c_str(), FindExInfoBasic, &data,
                                     FindExSearchNameMatch, nullptr, 0);
      if (find != INVALID_HANDLE_VALUE) {
        do {
          const std::wstring name = data.cFileName;
          if (name != L"." && name != L"..") level.entries.push_back(data);
        } while (FindNextFileW(find, &data));
        FindClose(find);
      }
      stack.push_back(std::move(level));
    };
    list(root);
    while (!stack.empty()) {
      Level& level = stack.back();
      if (level.next == level.entries.size()) {
        stack.pop_back();
        continue;
      }
      const WIN32_FIND_DATAW data = level.entries[level.next++];
      const std::size_t child = Add(level.parent, data.cFileName, data);
      if (found[child].length > kMaxStoredPath) {
        tooLong = true;
        return;
      }
      // Links are stored as what they are, never followed: a junction could lead anywhere.
      if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        list(child);
    }
  }
};

// Called from several threads at once: the map is only read once the items are collected.
class WinOpener final : public lzh::SourceOpener {
 public:
  std::map<const lzh::SourceItem*, std::wstring> paths;
  std::unique_ptr<lzh::RewindableSource> Open(const lzh::SourceItem& item) override {
    HANDLE file = OpenForReading(paths.at(&item));
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<WinFileSource>(file);
  }
};

bool SameName(const lzh::PathComponents& a, const lzh::PathComponents& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    std::wstring x = FromAnsi(a[i]), y = FromAnsi(b[i]);
    if (CompareStringOrdinal(x.c_str(), static_cast<int>(x.size()), y.c_str(), static_cast<int>(y.size()), TRUE) !=
        CSTR_EQUAL)
      return false;
  }
  return true;
}

// Equal for names that SameName calls the same: each component upper-cased, hashed (FNV-1a).
std::uint64_t FoldedKey(const lzh::PathComponents& path) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const auto& part : path) {
    std::wstring wide = FromAnsi(part);
    if (!wide.empty()) CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
    for (wchar_t c : wide) hash = (hash ^ static_cast<std::uint16_t>(c)) * 1099511628211ull;
    hash = (hash ^ 0x10000u) * 1099511628211ull;  // the separator
  }
  return hash;
}

}  // namespace

int CodeFor(lzh::ArchiveError error) {
  switch (error) {
    case lzh::ArchiveError::kNone: return kOk;
    case lzh::ArchiveError::kNotArchive: return kErrorNotArcFile;
    case lzh::ArchiveError::kHeaderCrc: return kErrorHeaderCrc;
    case lzh::ArchiveError::kHeaderBroken: return kErrorHeaderBroken;
    case lzh::ArchiveError::kUnsupported: return kErrorUnknownType;
    case lzh::ArchiveError::kDataCrc: return kErrorFileCrc;
    case lzh::ArchiveError::kArchiveRead: return kErrorCannotRead;
    case lzh::ArchiveError::kFileOpen:
    case lzh::ArchiveError::kFileRead:
    case lzh::ArchiveError::kFileChanged:
    case lzh::ArchiveError::kBadName: return kErrorFileOpen;
    case lzh::ArchiveError::kWrite: return kErrorCannotWrite;
    case lzh::ArchiveError::kNameTooLong: return kErrorLongFileName;
  }
  return kErrorCannotWrite;
}

Outcome RunAdd(const Command& command) {
  const std::wstring archive = FromAnsi(command.archive);
  const std::wstring base = WithSlash(FromAnsi(command.folder));
  const std::wstring entry = FromAnsi(command.entry);

  // The entry names something below the base folder: no drive, no root, no climbing out.
  std::vector<std::wstring> parts = SplitPath(entry);
  if (parts.empty() || entry[0] == L'\\' || entry[0] == L'/' || entry.find(L':') != std::wstring::npos)
    return {kErrorCommandName, "entry must be relative to the base folder"};
  for (const auto& part : parts)
    if (part == L"." || part == L"..") return {kErrorCommandName, "entry must be relative to the base folder"};

  const std::wstring last = parts.back();
  parts.pop_back();
  std::wstring folder = base;
  for (const auto& part : parts) folder += part + L"\\";

  Collector collector;
  collector.prefix = parts;
  collector.prefixFolder = folder;
  WIN32_FIND_DATAW data;
  if (last.find_first_of(L"*?") != std::wstring::npos) {
    // Wildcards take the files of that one folder, not its subfolders, and mean what they mean in
    // a folder listing ("*.*" is every file, dot or not): the file system matches them, in one
    // pass over the folder, so no pattern can make the matching costly.
    if (last.size() > kMaxNameLength) return {kErrorNotExist, "no file matches the entry"};
    // The pattern goes after the folder's full path untouched: making a full path of it would
    // drop a trailing dot ("*." is the files without an extension).
    HANDLE find = FindFirstFileExW((ExtendedPath(folder) + last).c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) collector.Add(kTop, data.cFileName, data);
      } while (FindNextFileW(find, &data));
      FindClose(find);
    }
  } else {
    HANDLE find = FindFirstFileExW(ExtendedPath(folder + last).c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                   nullptr, 0);
    if (find != INVALID_HANDLE_VALUE) {
      FindClose(find);
      const std::size_t top = collector.Add(kTop, data.cFileName, data);  // the name as the disk spells it
      if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        collector.AddTree(top);
    }
  }
  if (collector.tooLong) return {kErrorLongFileName, "a path below the entry is too long for a header"};
  if (collector.found.empty()) return {kErrorNotExist, "no file matches the entry"};

  std::vector<lzh::SourceItem> items;
  items.reserve(collector.found.size());
  for (std::size_t index = 0; index < collector.found.size(); ++index) {
    const Found& f = collector.found[index];
    lzh::SourceItem item;
    for (const auto& component : collector.Components(index)) {
      auto ansi = ToAnsiExact(component);
      if (!ansi) return {kErrorFileOpen, "a file name cannot be expressed in the ANSI code page"};
      // 0xFF separates folders in a stored path (a code page such as 1252 has it as a letter):
      // such a name would come back split into folders.
      if (ansi->find('\xFF') != std::string::npos) return {kErrorFileOpen, "a file name holds the byte 0xFF"};
      item.storedPath.push_back(*ansi);
    }
    item.isDirectory = (f.data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    item.size = Join64(f.data.nFileSizeHigh, f.data.nFileSizeLow);
    item.attributes = static_cast<std::uint16_t>(f.data.dwFileAttributes & kKeptAttributes);
    item.times = {FromFileTime(f.data.ftCreationTime), FromFileTime(f.data.ftLastWriteTime),
                  FromFileTime(f.data.ftLastAccessTime)};
    items.push_back(std::move(item));
  }
  WinOpener opener;
  for (std::size_t i = 0; i < items.size(); ++i) opener.paths[&items[i]] = collector.FullPath(i);

  std::unique_ptr<WinFileSource> existing;
  const DWORD archiveAttributes = GetFileAttributesW(ExtendedPath(archive).c_str());
  if (archiveAttributes != INVALID_FILE_ATTRIBUTES) {
    if (archiveAttributes & FILE_ATTRIBUTE_DIRECTORY) return {kErrorArcFileOpen, "the archive name is a folder"};
    if (archiveAttributes & FILE_ATTRIBUTE_READONLY) return {kErrorArcReadOnly, "the archive is read-only"};
    // New entries go after the existing ones in place, unless one of them has the name of a new
    // item (it must go) or the archive is not a sound chain ending in its marker: then a new
    // archive is written beside it and replaces it only when complete.
    HANDLE file = CreateFileW(ExtendedPath(archive).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      WinArchiveFile inPlace(file);
      std::vector<std::uint64_t> itemKeys;
      itemKeys.reserve(items.size());
      for (const auto& item : items) itemKeys.push_back(FoldedKey(item.storedPath));
      // The archive as this process's last add left it needs no walk: its marker and names are
      // known. A key that matches is looked at closely, through the walk.
      ArchiveListing listing;
      bool append = false;
      if (std::optional<ArchiveListing> remembered = TakeListing(file)) {
        append = std::none_of(itemKeys.begin(), itemKeys.end(), [&](std::uint64_t key) { return remembered->keys.count(key) > 0; });
        if (append) listing = std::move(*remembered);
      }
      if (!append && inPlace.Seek(0)) {
        std::vector<lzh::PathComponents> paths;
        append = lzh::ListEntries(inPlace, paths, listing.endMarkerAt) == lzh::ArchiveError::kNone;
        if (append) {
          listing.checked.firstEntry = paths.size();  // entries written before are checked by decoding them
          std::unordered_multimap<std::uint64_t, const lzh::SourceItem*> keyed;
          for (std::size_t i = 0; i < items.size(); ++i) keyed.emplace(itemKeys[i], &items[i]);
          for (const auto& path : paths) {
            const std::uint64_t key = FoldedKey(path);
            listing.keys.insert(key);
            const auto [from, to] = keyed.equal_range(key);
            if (std::any_of(from, to, [&](const auto& candidate) { return SameName(candidate.second->storedPath, path); })) {
              append = false;
              break;
            }
          }
        }
      }
      if (append) {
        std::vector<lzh::CheckedEntry> checked;
        lzh::ArchiveError error = lzh::AppendToArchive(inPlace, listing.endMarkerAt, items, opener, command.folder,
                                                       lzh::DefaultWorkers(), &checked);
        const std::uint64_t end = inPlace.Position();
        if (!inPlace.Close() && error == lzh::ArchiveError::kNone) error = lzh::ArchiveError::kWrite;
        if (error != lzh::ArchiveError::kNone) return {CodeFor(error), "the archive was not changed"};
        listing.keys.insert(itemKeys.begin(), itemKeys.end());
        listing.checked.entries.insert(listing.checked.entries.end(), checked.begin(), checked.end());
        listing.endMarkerAt = end - 1;
        if (StampOfPath(archive, listing.stamp)) RememberListing(std::move(listing));
        return {kOk, std::to_string(items.size()) + " item(s) stored"};
      }
    }
    file = OpenForReading(archive);
    if (file == INVALID_HANDLE_VALUE) return {kErrorArcFileOpen, "cannot open the archive"};
    existing = std::make_unique<WinFileSource>(file);
  }

  ForgetListing();  // set again once this add has succeeded
  std::wstring work = FromAnsi(command.workFolder);
  if (work.empty()) {
    std::size_t slash = archive.find_last_of(L"\\/");
    work = slash == std::wstring::npos ? L"." : archive.substr(0, slash);
  }
  // Removed again by its destructor unless it became the archive, also when this call throws.
  auto temp = TempFile::Create(work, L".LZH");
  if (!temp) return {kErrorTmpOpen, "cannot create a temporary file in the work folder"};

  WinArchiveOutput out(temp->Release());
  std::vector<lzh::CheckedEntry> checked;
  lzh::ArchiveError error = lzh::UpdateArchive(existing.get(), out, items, opener, command.folder, &SameName,
                                                 lzh::DefaultWorkers(), &FoldedKey, &checked);
  if (!out.Close() && error == lzh::ArchiveError::kNone) error = lzh::ArchiveError::kWrite;
  const bool replacedArchive = existing != nullptr;
  existing.reset();
  if (error == lzh::ArchiveError::kNone && !ReplaceWith(temp->path(), archive)) error = lzh::ArchiveError::kWrite;
  if (error != lzh::ArchiveError::kNone) return {CodeFor(error), "the archive was not changed"};
  temp->Keep();
  // A new archive holds just the items: the next add need not walk it. (One written over an
  // existing archive is walked again.)
  if (!replacedArchive) {
    ArchiveListing listing;
    for (const auto& item : items) listing.keys.insert(FoldedKey(item.storedPath));
    listing.checked.entries = std::move(checked);
    ArchiveStamp stamp;
    if (StampOfPath(archive, stamp) && stamp.size > 0) {
      listing.stamp = stamp;
      listing.endMarkerAt = stamp.size - 1;
      RememberListing(std::move(listing));
    }
  }
  return {kOk, std::to_string(items.size()) + " item(s) stored"};
}

}  // namespace unlha
