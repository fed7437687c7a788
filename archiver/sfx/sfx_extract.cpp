#include "sfx_extract.h"

#include <winternl.h>

#include "crc16.h"
#include "lh5_decoder.h"
#include "lzh_header.h"
#include "lzh_names.h"
#include "sfx_paths.h"
#include "sfx_walk.h"
#include "sfx_workspace.h"

namespace sfx {
namespace {

constexpr int kMessageCapacity = sizeof(Extraction::message) / sizeof(wchar_t);
constexpr DWORD kRestoredAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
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
  w->aboveLength = 0;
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
  } else if (const PathResult opened = OpenTarget(*w, x.targetFolder); opened == PathResult::kLink) {
    // As a link below the target: the path up to the folder refused, without the long-path prefix.
    const bool unc = w->temp[4] == L'U' && w->temp[5] == L'N' && w->temp[7] == L'\\';
    if (unc) w->temp[6] = L'\\';
    SetMessage(x, L"リンクを経由する場所には展開できません: ", w->temp + (unc ? 6 : 4));
    code = kExitUnsafeName;
  } else if (opened != PathResult::kOk) {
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
  CloseTarget(*w);
  HeapFree(GetProcessHeap(), 0, w);
  if (code == kExitOk && keptNewer) {
    SetMessage(x, L"展開しました。展開先の方が新しいファイルは上書きしていません。");
    return kExitNewerKept;
  }
  if (code == kExitOk) SetMessage(x, L"すべてのファイルを展開しました。");
  return code;
}

}  // namespace sfx
