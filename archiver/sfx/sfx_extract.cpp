#include "sfx_extract.h"

#include <winternl.h>

#include "crc16.h"
#include "lh5_decoder.h"
#include "lzh_header.h"
#include "lzh_names.h"
#include "sfx_paths.h"
#include "sfx_walk.h"

namespace sfx {
namespace {

constexpr int kPathCapacity = 32768;
constexpr int kMessageCapacity = sizeof(Extraction::message) / sizeof(wchar_t);
constexpr DWORD kRestoredAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// Writes the decoded chunks on its own thread, so decoding goes on while the disk is written.
// Two slots, taken in turn by both sides: the decoder fills one while the other is written.
struct Writer {
  HANDLE thread;
  HANDLE full[2];  // auto-reset: a slot has bytes to write
  HANDLE free[2];  // manual-reset: a slot may be filled
  HANDLE file[2];  // null: end the thread
  const std::uint8_t* data[2];
  DWORD size[2];
  volatile LONG failed;
  int next;  // the slot the decoder fills next

  static DWORD WINAPI Run(void* context) {
    auto* self = static_cast<Writer*>(context);
    for (int slot = 0;; slot ^= 1) {
      WaitForSingleObject(self->full[slot], INFINITE);
      if (!self->file[slot]) return 0;
      DWORD written = 0;
      if (!WriteFile(self->file[slot], self->data[slot], self->size[slot], &written, nullptr) || written != self->size[slot])
        InterlockedExchange(&self->failed, 1);
      SetEvent(self->free[slot]);
    }
  }
  bool Start() {
    for (int i = 0; i < 2; ++i) {
      full[i] = CreateEventW(nullptr, FALSE, FALSE, nullptr);
      free[i] = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    }
    failed = 0;
    next = 0;
    thread = full[0] && full[1] && free[0] && free[1] ? CreateThread(nullptr, 0, &Run, this, 0, nullptr) : nullptr;
    return thread != nullptr;
  }
  // The slot to decode into next, once the writer is done with it.
  int Claim() {
    if (thread) WaitForSingleObject(free[next], INFINITE);
    return next;
  }
  bool Submit(HANDLE out, const std::uint8_t* bytes, DWORD n) {
    const int slot = next;
    next ^= 1;
    if (!thread) {
      DWORD written = 0;
      return WriteFile(out, bytes, n, &written, nullptr) && written == n;
    }
    ResetEvent(free[slot]);
    file[slot] = out;
    data[slot] = bytes;
    size[slot] = n;
    SetEvent(full[slot]);
    return failed == 0;
  }
  // Waits until everything submitted is on disk; false when a write failed.
  bool Drain() {
    if (thread) WaitForMultipleObjects(2, free, TRUE, INFINITE);
    const bool ok = failed == 0;
    failed = 0;
    return ok;
  }
  void Stop() {
    if (thread) {
      Drain();
      file[next] = nullptr;
      SetEvent(full[next]);
      WaitForSingleObject(thread, INFINITE);
      CloseHandle(thread);
    }
    for (int i = 0; i < 2; ++i) {
      if (full[i]) CloseHandle(full[i]);
      if (free[i]) CloseHandle(free[i]);
    }
  }
};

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

bool SeekTo(HANDLE file, std::uint64_t position) {
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(position);
  return SetFilePointerEx(file, to, nullptr, FILE_BEGIN) != 0;
}

bool Position(HANDLE file, std::uint64_t& position) {
  LARGE_INTEGER zero{}, here{};
  if (!SetFilePointerEx(file, zero, &here, FILE_CURRENT)) return false;
  position = static_cast<std::uint64_t>(here.QuadPart);
  return true;
}

// The archive in this program's file, as the walk reads it.
struct FileReader {
  HANDLE file;
  bool failed;
  std::uint64_t size;  // of the whole file, taken once it is open
  static std::size_t Read(void* context, std::uint8_t* buffer, std::size_t size) {
    auto* self = static_cast<FileReader*>(context);
    DWORD got = 0;
    if (!ReadFile(self->file, buffer, static_cast<DWORD>(size), &got, nullptr)) {
      self->failed = true;
      return 0;
    }
    return got;
  }
  bool Seek(std::uint64_t position) { return SeekTo(file, position); }
  bool Tell(std::uint64_t& position) { return Position(file, position); }
  std::uint64_t Size() const { return size; }
  bool Failed() const { return failed; }
};

// Bytes of the file from its current position on: what the next header and its data may use.
bool Available(FileReader& reader, std::uint64_t& available) {
  std::uint64_t here = 0;
  if (!reader.Tell(here) || here > reader.size) return false;
  available = reader.size - here;
  return true;
}

std::uint32_t Le32(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24); }
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

void SetMessage(Extraction& x, const wchar_t* before, const wchar_t* path = L"", const wchar_t* after = L"") {
  x.message[0] = L'\0';
  Append(x.message, kMessageCapacity, before);
  Append(x.message, kMessageCapacity, path);
  Append(x.message, kMessageCapacity, after);
}

// This program's own file, positioned at the archive: right after the last section of the PE
// image, where we append it (a certificate, if the file is ever signed, would come after it).
HANDLE OpenOwnArchive(Workspace& w, FileReader& reader) {
  const DWORD length = GetModuleFileNameW(nullptr, w.own, kPathCapacity);
  if (length == 0 || length >= kPathCapacity) return INVALID_HANDLE_VALUE;  // cut: another file
  HANDLE file = CreateFileW(w.own, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return file;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) {
    CloseHandle(file);
    return INVALID_HANDLE_VALUE;
  }
  reader = FileReader{file, false, static_cast<std::uint64_t>(size.QuadPart)};
  std::uint8_t* p = w.io[0];
  DWORD got = 0;
  std::uint64_t imageEnd = 0;
  // Offsets from the file are added in 64 bits, so none can wrap round inside the buffer.
  if (ReadFile(file, p, 4096, &got, nullptr) && got >= 0x40 && p[0] == 'M' && p[1] == 'Z') {
    const std::uint64_t pe = Le32(p + 0x3C);
    if (pe + 24 <= got && Le32(p + pe) == 0x00004550) {
      unsigned sections = Le16(p + pe + 6);
      const std::uint64_t table = pe + 24 + Le16(p + pe + 20);
      for (unsigned i = 0; i < sections && table + 40 * (i + 1) <= got; ++i) {
        const std::uint8_t* s = p + table + 40 * i;
        std::uint64_t end = std::uint64_t{Le32(s + 20)} + Le32(s + 16);
        if (end > imageEnd) imageEnd = end;
      }
    }
  }
  std::uint8_t probe[32];
  if (imageEnd != 0 && imageEnd < reader.size && SeekTo(file, imageEnd) && ReadFile(file, probe, sizeof probe, &got, nullptr) &&
      lzh::LooksLikeLevel2Header(probe, got) && SeekTo(file, imageEnd))
    return file;
  CloseHandle(file);
  return INVALID_HANDLE_VALUE;
}

enum class PathResult { kOk, kUnsafe, kLink, kNotFolder, kCannotCreate, kTooLong };

constexpr ACCESS_MASK kFolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;
// Others may read and write in our folders but neither rename nor remove them while we work.
constexpr ULONG kFolderShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Opens `name` in the folder `parent` (a handle), never following a link in its place. `created`
// tells whether it was made by this call. `exactCase` is for names of our own making: a system that
// keeps case in its file names then need not read the whole folder to learn that a new name is free.
NTSTATUS OpenIn(HANDLE parent, const wchar_t* name, int length, ACCESS_MASK access, ULONG share, ULONG disposition,
                ULONG options, HANDLE& out, bool* created = nullptr, bool exactCase = false) {
  out = INVALID_HANDLE_VALUE;
  if (length <= 0 || length > 32767) return static_cast<NTSTATUS>(0xC0000033L);  // STATUS_OBJECT_NAME_INVALID
  UNICODE_STRING text;
  text.Buffer = const_cast<wchar_t*>(name);
  text.Length = text.MaximumLength = static_cast<USHORT>(length * sizeof(wchar_t));
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &text, exactCase ? 0 : OBJ_CASE_INSENSITIVE, parent, nullptr);
  IO_STATUS_BLOCK io;
  HANDLE h = nullptr;
  const NTSTATUS status =
      NtCreateFile(&h, access | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL, share, disposition,
                   options | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT, nullptr, 0);
  if (NT_SUCCESS(status)) out = h;
  if (created) *created = NT_SUCCESS(status) && io.Information == FILE_CREATED;
  return status;
}

// The name of what `h` is, as the system resolved it (through any link), into `out`; its length,
// or 0. The object name rather than GetFinalPathNameByHandleW, which Wine refuses for paths longer
// than MAX_PATH; the target and everything below it are named the same way, so they compare.
DWORD ResolvedName(Workspace& w, HANDLE h, wchar_t* out) {
  ULONG size = 0;
  if (!NT_SUCCESS(NtQueryObject(h, static_cast<OBJECT_INFORMATION_CLASS>(1) /* ObjectNameInformation */, w.name,
                                sizeof w.name, &size))) {
    return 0;
  }
  const auto* text = reinterpret_cast<const UNICODE_STRING*>(w.name);
  const DWORD n = text->Length / sizeof(wchar_t);
  if (n == 0 || n >= kPathCapacity) return 0;
  for (DWORD i = 0; i < n; ++i) out[i] = text->Buffer[i];
  out[n] = L'\0';
  return n;
}

// The path of what `h` is, as the system resolves it, lies below the target folder.
bool InsideTarget(Workspace& w, HANDLE h) {
  const DWORD n = ResolvedName(w, h, w.final);
  const int r = w.rootFinalLength;
  return n > static_cast<DWORD>(r) && n < kPathCapacity && w.final[r] == L'\\' &&
         CompareStringOrdinal(w.final, r, w.rootFinal, r, TRUE) == CSTR_EQUAL;
}

// A link, judged by what the handle opened (a link in place of a name is opened as itself).
bool IsLink(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info;
  return !GetFileInformationByHandle(h, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool SetAttributes(HANDLE h, DWORD attributes) {
  FILE_BASIC_INFORMATION basic{};  // times of zero stay as they are
  basic.FileAttributes = attributes;
  IO_STATUS_BLOCK io;
  return NT_SUCCESS(NtSetInformationFile(h, &io, &basic, sizeof basic, FileBasicInformation));
}

// Deletes the file that `h` is, wherever it is now: only ever our own temporary file.
void DeleteThrough(HANDLE h) {
  FILE_DISPOSITION_INFORMATION disposition{TRUE};
  IO_STATUS_BLOCK io;
  NtSetInformationFile(h, &io, &disposition, sizeof disposition, FileDispositionInformation);
}

// Lets go of the held folders from depth `keep` on.
void CloseChain(Workspace& w, int keep = 0) {
  while (w.chainLength > keep) CloseHandle(w.chain[--w.chainLength]);
}

// The folder held at `depth` has the name in w.component.
bool HeldAs(const Workspace& w, int depth, int length) {
  if (depth >= w.chainLength) return false;
  const int from = depth == 0 ? 0 : w.chainEnds[depth - 1];
  if (w.chainEnds[depth] - from != length) return false;
  for (int i = 0; i < length; ++i)
    if (w.chainNames[from + i] != w.component[i]) return false;
  return true;
}

// Builds \\?\<target>\<components> in w.path (for messages) and opens every folder on the way
// relative to the one above it, creating the missing ones. A folder that is a link (symbolic link or
// junction), or that the system resolves to a place outside the target, is refused: it could lead
// out of the target. On kOk `folder` is the handle of the entry's folder (of the folder itself for
// a folder entry) and w.component holds the entry's own name.
PathResult BuildPath(Workspace& w, const wchar_t* target, const lzh::HeaderInfo& info, bool isDirectory, HANDLE& folder) {
  folder = INVALID_HANDLE_VALUE;
  if (LongFolder(target, w.path, kPathCapacity) == 0) return PathResult::kTooLong;
  int count = 0;
  lzh::ForEachPathComponent(info, [&](const std::uint8_t*, std::size_t) { return ++count, true; });
  if (count == 0) return PathResult::kUnsafe;
  int index = 0;
  int depth = 0;  // folders below the target so far
  PathResult result = PathResult::kOk;
  HANDLE current = w.root;
  lzh::ForEachPathComponent(info, [&](const std::uint8_t* bytes, std::size_t size) {
    int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(bytes), static_cast<int>(size),
                                w.component, kPathCapacity - 1);
    if (n <= 0 || !lzh::IsSafeComponent(w.component, static_cast<std::size_t>(n))) {
      result = PathResult::kUnsafe;
      return false;
    }
    w.component[n] = L'\0';
    w.componentLength = n;
    if (!AppendComponent(w.path, kPathCapacity, w.component)) {
      result = PathResult::kTooLong;
      return false;
    }
    ++index;
    if (index == count && !isDirectory) return true;  // the file itself
    if (HeldAs(w, depth, n)) {  // opened and checked for an earlier entry, held since
      current = w.chain[depth++];
      return true;
    }
    CloseChain(w, depth);
    HANDLE next = INVALID_HANDLE_VALUE;
    bool created = false;
    const NTSTATUS status =
        OpenIn(current, w.component, n, kFolderAccess, kFolderShare, FILE_OPEN_IF, FILE_DIRECTORY_FILE, next, &created);
    if (!NT_SUCCESS(status)) {
      // A link to a file opens as a file; anything else in the way is no folder either.
      result = status == static_cast<NTSTATUS>(0xC0000103L) ? PathResult::kNotFolder : PathResult::kCannotCreate;
      return false;
    }
    current = next;
    const int from = depth == 0 ? 0 : w.chainEnds[depth - 1];
    for (int i = 0; i < n; ++i) w.chainNames[from + i] = w.component[i];
    w.chainEnds[depth] = from + n;
    w.chainCreated[depth] = created;
    w.chain[depth++] = current;
    w.chainLength = depth;
    if (IsLink(current) || !InsideTarget(w, current)) {
      result = PathResult::kLink;
      return false;
    }
    return true;
  });
  if (result == PathResult::kOk) {
    CloseChain(w, depth);  // deeper folders of an earlier entry
    folder = current;
    w.folderCreated = depth > 0 && w.chainCreated[depth - 1];
  }
  return result;
}

// The target folder itself, created with its parents when missing.
bool EnsureFolder(Workspace& w, const wchar_t* folder) {
  // Levels are created below the drive root or the share, never the root itself.
  const int root = LongFolder(folder, w.temp, kPathCapacity);
  if (root == 0) return false;
  DWORD present = GetFileAttributesW(w.temp);
  if (present != INVALID_FILE_ATTRIBUTES) return (present & FILE_ATTRIBUTE_DIRECTORY) != 0;
  int n = lstrlenW(w.temp);
  for (int i = root + 1; i <= n; ++i) {
    if (i < n && w.temp[i] != L'\\') continue;
    wchar_t saved = w.temp[i];
    w.temp[i] = L'\0';
    DWORD attributes = GetFileAttributesW(w.temp);
    if (attributes == INVALID_FILE_ATTRIBUTES && !CreateDirectoryW(w.temp, nullptr)) return false;
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    w.temp[i] = saved;
  }
  return n > root;  // a share that is not there cannot be created
}

// A temporary name beside the final file, so the final name only ever holds a complete file. It is
// made in the folder's handle and must resolve to a place inside the target. Near the long-path
// limit the temporary name may not fit; then nothing is created.
HANDLE CreateTempBeside(Workspace& w, HANDLE folder, bool& outside) {
  outside = false;
  DWORD seed = GetTickCount();
  for (int attempt = 0; attempt < 100; ++attempt) {
    wchar_t name[16];
    wsprintfW(name, L"LHSFX%04X.TMP", (seed + static_cast<DWORD>(attempt)) & 0xFFFF);
    if (!PathBeside(w.path, name, w.temp, kPathCapacity)) {
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return INVALID_HANDLE_VALUE;
    }
    HANDLE file = INVALID_HANDLE_VALUE;
    const NTSTATUS status = OpenIn(folder, name, lstrlenW(name), FILE_GENERIC_WRITE | FILE_GENERIC_READ | DELETE, 0,
                                   FILE_CREATE, FILE_NON_DIRECTORY_FILE, file, nullptr, true);
    if (NT_SUCCESS(status)) {
      if (InsideTarget(w, file)) return file;
      outside = true;
      DeleteThrough(file);
      CloseHandle(file);
      return INVALID_HANDLE_VALUE;
    }
    if (status != static_cast<NTSTATUS>(0xC0000035L)) return INVALID_HANDLE_VALUE;  // other than "exists"
  }
  return INVALID_HANDLE_VALUE;
}

// Gives the file `h` the entry's name in `folder`; with `replace`, in place of a file of that name
// (never what a link there leads to).
bool RenameInto(Workspace& w, HANDLE h, HANDLE folder, bool replace) {
  auto* info = reinterpret_cast<FILE_RENAME_INFORMATION*>(w.rename);
  info->ReplaceIfExists = replace ? TRUE : FALSE;
  info->RootDirectory = folder;
  info->FileNameLength = static_cast<ULONG>(w.componentLength * sizeof(wchar_t));
  for (int i = 0; i < w.componentLength; ++i) info->FileName[i] = w.component[i];
  IO_STATUS_BLOCK io;
  const ULONG size = static_cast<ULONG>(sizeof(FILE_RENAME_INFORMATION) + w.componentLength * sizeof(wchar_t));
  return NT_SUCCESS(NtSetInformationFile(h, &io, info, size, FileRenameInformation));
}

// The file of the entry's name in `folder`, as found now: present or not, folder or link, its
// last write time. `clearReadOnly` makes a present plain file replaceable.
struct Existing {
  bool present;
  bool folderOrLink;
  std::uint64_t written;
};
Existing LookUp(Workspace& w, HANDLE folder, bool clearReadOnly) {
  Existing found{false, false, 0};
  HANDLE h = INVALID_HANDLE_VALUE;
  constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  NTSTATUS status = OpenIn(folder, w.component, w.componentLength, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, kShareAll,
                           FILE_OPEN, 0, h);
  // Nothing of that name: the usual case, asked once (each look-up of a missing name reads the
  // whole folder under some systems).
  if (status == static_cast<NTSTATUS>(0xC0000034L)) return found;  // STATUS_OBJECT_NAME_NOT_FOUND
  if (!NT_SUCCESS(status)) status = OpenIn(folder, w.component, w.componentLength, FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN, 0, h);
  if (!NT_SUCCESS(status)) return found;
  BY_HANDLE_FILE_INFORMATION info;
  found.present = true;
  if (GetFileInformationByHandle(h, &info)) {
    found.folderOrLink = (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0;
    found.written = (std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) | info.ftLastWriteTime.dwLowDateTime;
    if (clearReadOnly && !found.folderOrLink && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY))
      SetAttributes(h, FILE_ATTRIBUTE_NORMAL);  // a read-only file cannot be replaced
  } else {
    found.folderOrLink = true;  // nothing known about it: never replaced
  }
  CloseHandle(h);
  return found;
}

// The walk's output for one file: the workspace's two buffers, written by the writer thread.
// A file of one chunk is written by the decoding thread itself: there is nothing to overlap, and
// handing it over costs several waits on events per file.
struct FileOutput {
  Workspace& w;
  Extraction& x;
  HANDLE file;
  bool direct;
  bool failed;
  std::uint8_t* Claim() { return direct ? w.io[0] : w.io[w.writer.Claim()]; }
  bool Submit(const std::uint8_t* bytes, std::uint32_t n) {
    if (!direct) return w.writer.Submit(file, bytes, n);
    DWORD written = 0;
    if (!WriteFile(file, bytes, n, &written, nullptr) || written != n) failed = true;
    return !failed;
  }
  bool Drain() { return direct ? !failed : w.writer.Drain(); }
  void Done(std::uint32_t n) { InterlockedExchangeAdd64(&x.bytesDone, n); }
};

// The bytes of every file in the archive, for the progress shown; a damaged header stops the
// count (the extraction then reports it).
LONG64 TotalSize(Workspace& w, FileReader& reader, std::uint64_t start) {
  LONG64 total = 0;
  lzh::HeaderInfo info;
  for (std::uint64_t next = 0; NextEntry(reader, w.header, next, info) == Step::kEntry;)
    if (info.method != lzh::Method::kDirectory) total += static_cast<LONG64>(info.originalSize);
  reader.failed = false;
  return SeekTo(reader.file, start) ? total : -1;
}

FILETIME AsFileTime(std::uint64_t value) {
  FILETIME t;
  t.dwLowDateTime = static_cast<DWORD>(value);
  t.dwHighDateTime = static_cast<DWORD>(value >> 32);
  return t;
}

// Opens the target folder (created before) and keeps it open for the run; what the system resolves
// it to is the place nothing may be written outside of.
bool OpenTarget(Workspace& w, const wchar_t* target) {
  if (LongFolder(target, w.final, kPathCapacity) == 0) return false;
  w.root = CreateFileW(w.final, kFolderAccess, kFolderShare, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (w.root == INVALID_HANDLE_VALUE) return false;
  const DWORD n = ResolvedName(w, w.root, w.rootFinal);
  if (n == 0) return false;
  int length = static_cast<int>(n);
  while (length > 0 && w.rootFinal[length - 1] == L'\\') w.rootFinal[--length] = L'\0';  // a drive root's own
  w.rootFinalLength = length;
  return length > 0;
}

// Restores one file entry into `folder` (a handle) under a temporary name, then gives it its name.
int ExtractFile(Workspace& w, Extraction& x, FileReader& reader, const lzh::HeaderInfo& info, HANDLE folder,
                const wchar_t* shown, bool& keptNewer) {
  const std::uint64_t archivedTime = info.hasFileTimes ? info.lastWriteTime : lzh::FileTimeFromUnixTime(info.unixTime);
  // In a folder this run made, only files of this run (or someone else's newly put there) can be
  // under the name: no newer file of the owner's to ask about. Whatever is there is looked at
  // before it is replaced, below.
  const Existing existing = w.folderCreated ? Existing{false, false, 0} : LookUp(w, folder, false);
  if (existing.folderOrLink) {
    SetMessage(x, L"同じ名前のフォルダまたはリンクがあるため展開できません: ", shown);
    return kExitWriteFailed;
  }
  if (existing.present && existing.written > archivedTime + 20000000ull) {  // newer by more than the 2 s some file systems round to
    NewerFile answer = x.askNewer(x.context, shown);
    if (answer == NewerFile::kCancel) {
      SetMessage(x, L"展開を中止しました。");
      return kExitCancelled;
    }
    if (answer == NewerFile::kKeep) {
      keptNewer = true;
      InterlockedExchangeAdd64(&x.bytesDone, static_cast<LONG64>(info.originalSize));
      return kExitOk;
    }
  }
  if (x.startFile) x.startFile(x.context, shown);

  bool outside = false;
  HANDLE out = CreateTempBeside(w, folder, outside);
  if (out == INVALID_HANDLE_VALUE) {
    SetMessage(x, outside ? L"リンクを経由する場所には展開できません: " : L"ファイル ", shown, outside ? L"" : L" を書き込めません。");
    return outside ? kExitUnsafeName : kExitWriteFailed;
  }
  FileOutput output{w, x, out, info.originalSize <= kChunk, false};
  DataResult data = DecodeData(reader, w.decoder, info, output);
  if (data == DataResult::kOk) {
    FILETIME created = AsFileTime(info.hasFileTimes ? info.creationTime : archivedTime);
    FILETIME accessed = AsFileTime(info.hasFileTimes ? info.lastAccessTime : archivedTime);
    FILETIME written = AsFileTime(archivedTime);
    SetFileTime(out, &created, &accessed, &written);
    // Where the name is free, the file takes it. Otherwise what lies under the name now, the
    // question asked or not: a folder or link there is never replaced.
    bool renamed = RenameInto(w, out, folder, false);
    if (!renamed) {
      const Existing now = LookUp(w, folder, true);
      if (now.folderOrLink) {
        DeleteThrough(out);
        CloseHandle(out);
        SetMessage(x, L"同じ名前のフォルダまたはリンクがあるため展開できません: ", shown);
        return kExitWriteFailed;
      }
      renamed = RenameInto(w, out, folder, true);
    }
    if (!renamed) data = DataResult::kWriteFailed;
    // Renamed in the held folder; should that still have been moved out of the target, the file is
    // taken back.
    if (data == DataResult::kOk && !InsideTarget(w, out)) {
      DeleteThrough(out);
      CloseHandle(out);
      SetMessage(x, L"リンクを経由する場所には展開できません: ", shown);
      return kExitUnsafeName;
    }
  }
  if (data != DataResult::kOk) {
    DeleteThrough(out);
    CloseHandle(out);
    if (data == DataResult::kCorrupt) {
      SetMessage(x, L"書庫が壊れています（CRC が一致しません）: ", shown);
      return kExitBadArchive;
    }
    SetMessage(x, L"ファイル ", shown, L" を書き込めません。");
    return kExitWriteFailed;
  }
  if (info.hasAttributes && (info.attributes & kRestoredAttributes)) SetAttributes(out, info.attributes & kRestoredAttributes);
  CloseHandle(out);
  ++x.filesWritten;
  return kExitOk;
}

// The walk's target: restores each entry below the target folder.
struct Restore {
  Workspace& w;
  Extraction& x;
  FileReader& reader;
  bool keptNewer;

  int Stopped(Step step) {
    if (step == Step::kReadFailed) {
      SetMessage(x, L"書庫を読み込めません。");
    } else if (step == Step::kUnsupported) {
      SetMessage(x, L"書庫に未対応の圧縮形式のファイルがあります。");
    } else {
      SetMessage(x, L"書庫が壊れています（ヘッダが正しくありません）。");
    }
    return kExitBadArchive;
  }

  int Entry(const lzh::HeaderInfo& info) {
    const bool isDirectory = info.method == lzh::Method::kDirectory;
    HANDLE folder = INVALID_HANDLE_VALUE;
    PathResult path = BuildPath(w, x.targetFolder, info, isDirectory, folder);
    if (path != PathResult::kOk) CloseChain(w);
    // Messages show the path without the long-path prefix.
    const wchar_t* shown = w.path[0] == L'\\' && w.path[2] == L'?' ? w.path + 4 : w.path;
    if (path == PathResult::kUnsafe || path == PathResult::kTooLong) {
      SetMessage(x, L"展開先フォルダの外を指す名前、または使えない名前のファイルがあるため中止しました。");
      return kExitUnsafeName;
    }
    if (path == PathResult::kLink) {
      SetMessage(x, L"リンクを経由する場所には展開できません: ", shown);
      return kExitUnsafeName;
    }
    if (path != PathResult::kOk) {
      SetMessage(x, L"フォルダ ", shown, L" を作成できません。");
      return kExitWriteFailed;
    }
    int code = kExitOk;
    if (isDirectory) {
      if (info.hasAttributes && (info.attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)))
        SetAttributes(folder, info.attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    } else {
      code = ExtractFile(w, x, reader, info, folder, shown, keptNewer);
    }
    return code;
  }
};

}  // namespace

bool ReadRecordedFolder(wchar_t* folder, int capacity) {
  folder[0] = L'\0';
  auto* w = static_cast<Workspace*>(HeapAlloc(GetProcessHeap(), 0, sizeof(Workspace)));
  if (!w) return false;
  FileReader reader;
  HANDLE file = OpenOwnArchive(*w, reader);
  bool found = file != INVALID_HANDLE_VALUE;
  lzh::HeaderInfo info;
  std::uint64_t available = 0;
  // A first header that does not read is a damaged archive, told before any window opens.
  if (found && (!Available(reader, available) ||
                lzh::ReadNextHeader(&FileReader::Read, &reader, w->header, info, available) != lzh::HeaderStatus::kOk))
    found = false;
  if (found && info.comment) {
    int n = MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(info.comment), static_cast<int>(info.commentSize),
                                folder, capacity - 1);
    folder[n > 0 ? n : 0] = L'\0';
  }
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  HeapFree(GetProcessHeap(), 0, w);
  return found;
}

int ExtractAll(Extraction& x) {
  x.filesWritten = 0;
  auto* w = static_cast<Workspace*>(HeapAlloc(GetProcessHeap(), 0, sizeof(Workspace)));
  if (!w) {
    SetMessage(x, L"メモリが不足しています。");
    return kExitWriteFailed;
  }
  w->root = INVALID_HANDLE_VALUE;
  w->chainLength = 0;
  FileReader reader;
  HANDLE archive = OpenOwnArchive(*w, reader);
  int code = kExitOk;
  bool keptNewer = false;
  x.bytesDone = 0;
  x.bytesTotal = 0;
  std::uint64_t archiveStart = 0;
  if (archive != INVALID_HANDLE_VALUE && Position(archive, archiveStart)) {
    const LONG64 total = TotalSize(*w, reader, archiveStart);
    if (total < 0) {
      CloseHandle(archive);
      archive = INVALID_HANDLE_VALUE;
    }
    x.bytesTotal = total < 0 ? 0 : total;
  }
  w->writer.Start();  // without the thread the decoder writes itself
  if (archive == INVALID_HANDLE_VALUE) {
    SetMessage(x, L"このプログラムには書庫が含まれていないか、書庫が壊れています。");
    code = kExitBadArchive;
  } else if (!EnsureFolder(*w, x.targetFolder) || !OpenTarget(*w, x.targetFolder)) {
    SetMessage(x, L"展開先フォルダ ", x.targetFolder, L" を作成できません。");
    code = kExitWriteFailed;
  }
  if (code == kExitOk) {
    Restore restore{*w, x, reader, false};
    code = Walk(reader, w->header, restore);
    keptNewer = restore.keptNewer;
  }
  w->writer.Stop();
  CloseChain(*w);
  if (archive != INVALID_HANDLE_VALUE) CloseHandle(archive);
  if (w->root != INVALID_HANDLE_VALUE) CloseHandle(w->root);
  HeapFree(GetProcessHeap(), 0, w);
  if (code == kExitOk && keptNewer) {
    SetMessage(x, L"展開しました。展開先の方が新しいファイルは上書きしていません。");
    return kExitNewerKept;
  }
  if (code == kExitOk) SetMessage(x, L"すべてのファイルを展開しました。");
  return code;
}

}  // namespace sfx
