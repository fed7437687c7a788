// The held folders of the self-extractor: from the volume's root down to the target and below it,
// every folder is opened relative to the one above it, never following a link, judged by the name
// its handle reports, created when missing, and held so that nobody renames or removes it while the
// run lasts.
#include "sfx_workspace.h"

#include "lzh_names.h"
#include "sfx_paths.h"

namespace sfx {
namespace {

constexpr NTSTATUS kNotADirectory = static_cast<NTSTATUS>(0xC0000103L);
// The folders above the target are only passed through. Traversing is what makes the handle count
// against others' renaming (the system keeps no share record of a handle that may only read
// attributes); where it is not granted, the folder is still judged, and the target held below it
// keeps it from being renamed on its own.
constexpr ACCESS_MASK kAboveAccess = FILE_TRAVERSE | FILE_READ_ATTRIBUTES;
constexpr ACCESS_MASK kJudgeAccess = FILE_READ_ATTRIBUTES;
constexpr NTSTATUS kAccessDenied = static_cast<NTSTATUS>(0xC0000022L);

}  // namespace

// Opens `name` in the folder `parent` (a handle), never following a link in its place. `created`
// tells whether it was made by this call. `exactCase` is for names of our own making: a system that
// keeps case in its file names then need not read the whole folder to learn that a new name is free.
NTSTATUS OpenIn(HANDLE parent, const wchar_t* name, int length, ACCESS_MASK access, ULONG share, ULONG disposition,
                ULONG options, HANDLE& out, bool* created, bool exactCase) {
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
static DWORD ResolvedName(Workspace& w, HANDLE h, wchar_t* out) {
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
static bool IsLink(HANDLE h) {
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
void CloseChain(Workspace& w, int keep) {
  while (w.chainLength > keep) CloseHandle(w.chain[--w.chainLength]);
}

// The folder held at `depth` has the name in w.component.
static bool HeldAs(const Workspace& w, int depth, int length) {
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
      result = status == kNotADirectory ? PathResult::kNotFolder : PathResult::kCannotCreate;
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

// The target is reached from the volume's root one folder at a time, each opened relative to the
// one above it and created when missing, never following a link: a folder that is a link, or whose
// handle reports a name other than the one above it followed by its own (a system that follows the
// link anyway reports where it leads, as Wine does with a host link), is refused. So neither the
// target nor a folder above it can have been swapped for a link to a place that is not ours to
// write, and, held without delete sharing, none can be swapped while the run lasts. On kLink or a
// failure w.temp holds the path up to the folder refused (for the message).
PathResult OpenTarget(Workspace& w, const wchar_t* target) {
  w.aboveLength = 0;
  w.root = INVALID_HANDLE_VALUE;
  const int root = LongFolder(target, w.temp, kPathCapacity);
  if (root == 0) return PathResult::kTooLong;
  // Short names spelled out, so that each name compares with what its handle reports.
  const DWORD longForm = GetLongPathNameW(w.temp, w.final, kPathCapacity);
  if (longForm > static_cast<DWORD>(root) && longForm < kPathCapacity) {
    for (DWORD i = 0; i <= longForm; ++i) w.temp[i] = w.final[i];
  }
  const int n = lstrlenW(w.temp);
  // The volume's root (or the share), with its own backslash.
  for (int i = 0; i < root; ++i) w.final[i] = w.temp[i];
  w.final[root] = L'\\';
  w.final[root + 1] = L'\0';
  const bool rootIsTarget = n <= root + 1;
  HANDLE current = CreateFileW(w.final, rootIsTarget ? kFolderAccess : kJudgeAccess, kFolderShare, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (current == INVALID_HANDLE_VALUE) return PathResult::kCannotCreate;
  w.above[w.aboveLength++] = current;
  DWORD length = ResolvedName(w, current, w.rootFinal);
  while (length > 0 && w.rootFinal[length - 1] == L'\\') w.rootFinal[--length] = L'\0';  // the root's own
  if (length == 0) return PathResult::kCannotCreate;
  for (int start = root + 1; start < n;) {
    int end = start;
    while (end < n && w.temp[end] != L'\\') ++end;
    const bool last = end == n;
    HANDLE next = INVALID_HANDLE_VALUE;
    NTSTATUS status = OpenIn(current, w.temp + start, end - start, last ? kFolderAccess : kAboveAccess, kFolderShare,
                             FILE_OPEN_IF, FILE_DIRECTORY_FILE, next);
    if (status == kAccessDenied && !last)
      status = OpenIn(current, w.temp + start, end - start, kJudgeAccess, kFolderShare, FILE_OPEN, FILE_DIRECTORY_FILE, next);
    w.temp[end] = L'\0';  // the path so far, for the message
    if (!NT_SUCCESS(status)) return status == kNotADirectory ? PathResult::kNotFolder : PathResult::kCannotCreate;
    w.above[w.aboveLength++] = next;
    current = next;
    // The name it must report: the one of the folder above, a backslash and its own.
    const int own = end - start;
    if (length + 1 + own >= static_cast<DWORD>(kPathCapacity)) return PathResult::kTooLong;
    w.rootFinal[length] = L'\\';
    for (int i = 0; i < own; ++i) w.rootFinal[length + 1 + i] = w.temp[start + i];
    const DWORD expected = length + 1 + own;
    const DWORD reported = ResolvedName(w, current, w.final);
    if (IsLink(current) || reported != expected ||
        CompareStringOrdinal(w.final, static_cast<int>(reported), w.rootFinal, static_cast<int>(expected), TRUE) != CSTR_EQUAL)
      return PathResult::kLink;
    for (DWORD i = 0; i <= reported; ++i) w.rootFinal[i] = w.final[i];  // as the system spells it
    length = reported;
    if (!last) w.temp[end] = L'\\';
    start = end + 1;
  }
  // The target (a drive root as well): taken off the folders above, held on its own.
  w.root = w.above[--w.aboveLength];
  w.rootFinalLength = static_cast<int>(length);
  return PathResult::kOk;
}

void CloseTarget(Workspace& w) {
  for (int i = 0; i < w.aboveLength; ++i) CloseHandle(w.above[i]);
  w.aboveLength = 0;
  if (w.root != INVALID_HANDLE_VALUE) CloseHandle(w.root);
  w.root = INVALID_HANDLE_VALUE;
}

}  // namespace sfx
