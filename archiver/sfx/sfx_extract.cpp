#include "sfx_extract.h"

#include "crc16.h"
#include "lh5_decoder.h"
#include "lzh_header.h"
#include "lzh_names.h"
#include "sfx_paths.h"

namespace sfx {
namespace {

constexpr int kPathCapacity = 32768;
constexpr int kMessageCapacity = sizeof(Extraction::message) / sizeof(wchar_t);
constexpr DWORD kIoChunk = 256 * 1024;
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
  std::uint8_t io[2][kIoChunk];  // one is decoded into while the writer thread writes the other
  Writer writer;
  wchar_t path[kPathCapacity];      // \\?\ + target + entry path
  wchar_t temp[kPathCapacity];
  wchar_t component[kPathCapacity];
  wchar_t own[kPathCapacity];
};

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

// Bytes of the file from its current position on: what the next header and its data may use.
bool Available(const FileReader& reader, std::uint64_t& available) {
  std::uint64_t here = 0;
  if (!Position(reader.file, here) || here > reader.size) return false;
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

// Builds \\?\<target>\<components> in w.path, creating (or checking) every folder on the way.
// A folder that is a link (symbolic link or junction) is refused: it could lead out of the target.
PathResult BuildPath(Workspace& w, const wchar_t* target, const lzh::HeaderInfo& info, bool isDirectory) {
  if (LongFolder(target, w.path, kPathCapacity) == 0) return PathResult::kTooLong;
  int count = 0;
  lzh::ForEachPathComponent(info, [&](const std::uint8_t*, std::size_t) { return ++count, true; });
  if (count == 0) return PathResult::kUnsafe;
  int index = 0;
  PathResult result = PathResult::kOk;
  lzh::ForEachPathComponent(info, [&](const std::uint8_t* bytes, std::size_t size) {
    int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(bytes), static_cast<int>(size),
                                w.component, kPathCapacity - 1);
    if (n <= 0 || !lzh::IsSafeComponent(w.component, static_cast<std::size_t>(n))) {
      result = PathResult::kUnsafe;
      return false;
    }
    w.component[n] = L'\0';
    if (!AppendComponent(w.path, kPathCapacity, w.component)) {
      result = PathResult::kTooLong;
      return false;
    }
    ++index;
    if (index == count && !isDirectory) return true;  // the file itself
    DWORD attributes = GetFileAttributesW(w.path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      if (!CreateDirectoryW(w.path, nullptr)) {
        result = PathResult::kCannotCreate;
        return false;
      }
    } else if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      result = PathResult::kLink;
      return false;
    } else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      result = PathResult::kNotFolder;
      return false;
    }
    return true;
  });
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

// A temporary name beside the final file, so the final name only ever holds a complete file.
// Near the long-path limit the temporary name may not fit; then nothing is created.
HANDLE CreateTempBeside(Workspace& w) {
  DWORD seed = GetTickCount();
  for (int attempt = 0; attempt < 100; ++attempt) {
    wchar_t name[16];
    wsprintfW(name, L"LHSFX%04X.TMP", (seed + static_cast<DWORD>(attempt)) & 0xFFFF);
    if (!PathBeside(w.path, name, w.temp, kPathCapacity)) {
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return INVALID_HANDLE_VALUE;
    }
    HANDLE file = CreateFileW(w.temp, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  return INVALID_HANDLE_VALUE;
}

enum class DataResult { kOk, kCorrupt, kWriteFailed };

DataResult WriteData(Workspace& w, FileReader& reader, const lzh::HeaderInfo& info, HANDLE out, Extraction& x) {
  std::uint16_t crc = 0;
  std::uint64_t left = info.originalSize;
  DataResult result = DataResult::kOk;
  if (info.method == lzh::Method::kLh5) w.decoder.Start(&FileReader::Read, &reader, info.packedSize);
  while (left > 0) {
    DWORD n = left < kIoChunk ? static_cast<DWORD>(left) : kIoChunk;
    std::uint8_t* io = w.io[w.writer.Claim()];
    if (info.method == lzh::Method::kLh5) {
      if (w.decoder.Decode(io, n) != lzh::DecodeStatus::kOk) result = DataResult::kCorrupt;
    } else {
      for (DWORD done = 0; done < n && result == DataResult::kOk;) {
        std::size_t got = FileReader::Read(&reader, io + done, n - done);
        if (got == 0) result = DataResult::kCorrupt;
        done += static_cast<DWORD>(got);
      }
    }
    if (result != DataResult::kOk) break;
    crc = lzh::UpdateCrc16(crc, io, n);
    if (!w.writer.Submit(out, io, n)) {
      result = DataResult::kWriteFailed;
      break;
    }
    InterlockedExchangeAdd64(&x.bytesDone, n);
    left -= n;
  }
  // The file is closed or deleted after this: nothing may still be writing to it.
  if (!w.writer.Drain() && result == DataResult::kOk) result = DataResult::kWriteFailed;
  if (result != DataResult::kOk) return result;
  if (info.method == lzh::Method::kLh5 && !w.decoder.FinishedCleanly()) return DataResult::kCorrupt;
  return crc == info.dataCrc ? DataResult::kOk : DataResult::kCorrupt;
}

// The bytes of every file in the archive, for the progress shown; a damaged header stops the
// count (the extraction then reports it).
LONG64 TotalSize(Workspace& w, FileReader& reader, std::uint64_t start) {
  LONG64 total = 0;
  for (std::uint64_t at = start;;) {
    std::uint64_t available = 0;
    lzh::HeaderInfo info;
    if (!SeekTo(reader.file, at) || !Available(reader, available) ||
        lzh::ReadNextHeader(&FileReader::Read, &reader, w.header, info, available) != lzh::HeaderStatus::kOk)
      break;
    if (info.method != lzh::Method::kDirectory) total += static_cast<LONG64>(info.originalSize);
    const std::uint64_t next = at + info.headerSize + info.packedSize;
    if (next <= at || next > reader.size) break;
    at = next;
  }
  reader.failed = false;
  return SeekTo(reader.file, start) ? total : -1;
}

FILETIME AsFileTime(std::uint64_t value) {
  FILETIME t;
  t.dwLowDateTime = static_cast<DWORD>(value);
  t.dwHighDateTime = static_cast<DWORD>(value >> 32);
  return t;
}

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
  } else if (!EnsureFolder(*w, x.targetFolder)) {
    SetMessage(x, L"展開先フォルダ ", x.targetFolder, L" を作成できません。");
    code = kExitWriteFailed;
  }
  std::uint64_t nextEntry = 0;
  while (code == kExitOk) {
    // Each entry starts where the previous one's packed data ends; the decoder may leave the
    // final padding bits unread.
    if (nextEntry != 0 && !SeekTo(archive, nextEntry)) {
      SetMessage(x, L"書庫を読み込めません。");
      code = kExitBadArchive;
      break;
    }
    // Every size a header gives is checked against the bytes the file still holds, so a crafted
    // size can neither send the loop past the end nor back to a header already read.
    std::uint64_t headerAt = 0, available = 0;
    if (!Position(archive, headerAt) || !Available(reader, available)) {
      SetMessage(x, L"書庫を読み込めません。");
      code = kExitBadArchive;
      break;
    }
    lzh::HeaderInfo info;
    lzh::HeaderStatus status = lzh::ReadNextHeader(&FileReader::Read, &reader, w->header, info, available);
    if (reader.failed) {
      SetMessage(x, L"書庫を読み込めません。");
      code = kExitBadArchive;
      break;
    }
    if (status == lzh::HeaderStatus::kEnd) break;
    if (status != lzh::HeaderStatus::kOk) {
      SetMessage(x, L"書庫が壊れています（ヘッダが正しくありません）。");
      code = kExitBadArchive;
      break;
    }
    if (info.method == lzh::Method::kOther) {
      SetMessage(x, L"書庫に未対応の圧縮形式のファイルがあります。");
      code = kExitBadArchive;
      break;
    }
    nextEntry = headerAt + info.headerSize + info.packedSize;  // within the file: checked by the reader
    if (nextEntry <= headerAt || nextEntry > reader.size) {
      SetMessage(x, L"書庫が壊れています（ヘッダが正しくありません）。");
      code = kExitBadArchive;
      break;
    }
    const bool isDirectory = info.method == lzh::Method::kDirectory;
    PathResult path = BuildPath(*w, x.targetFolder, info, isDirectory);
    // Messages show the path without the long-path prefix.
    const wchar_t* shown = w->path[0] == L'\\' && w->path[2] == L'?' ? w->path + 4 : w->path;
    if (path == PathResult::kUnsafe || path == PathResult::kTooLong) {
      SetMessage(x, L"展開先フォルダの外を指す名前、または使えない名前のファイルがあるため中止しました。");
      code = kExitUnsafeName;
      break;
    }
    if (path == PathResult::kLink) {
      SetMessage(x, L"リンクを経由する場所には展開できません: ", shown);
      code = kExitUnsafeName;
      break;
    }
    if (path != PathResult::kOk) {
      SetMessage(x, L"フォルダ ", shown, L" を作成できません。");
      code = kExitWriteFailed;
      break;
    }
    if (isDirectory) {
      if (info.hasAttributes && (info.attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)))
        SetFileAttributesW(w->path, FILE_ATTRIBUTE_DIRECTORY | (info.attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)));
      continue;
    }

    const std::uint64_t archivedTime =
        info.hasFileTimes ? info.lastWriteTime : lzh::FileTimeFromUnixTime(info.unixTime);
    WIN32_FILE_ATTRIBUTE_DATA existing;
    const bool exists = GetFileAttributesExW(w->path, GetFileExInfoStandard, &existing) != 0;
    if (exists && (existing.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
      SetMessage(x, L"同じ名前のフォルダまたはリンクがあるため展開できません: ", shown);
      code = kExitWriteFailed;
      break;
    }
    bool skip = false;
    if (exists) {
      std::uint64_t current = (std::uint64_t{existing.ftLastWriteTime.dwHighDateTime} << 32) | existing.ftLastWriteTime.dwLowDateTime;
      if (current > archivedTime + 20000000ull) {  // newer by more than the 2 s some file systems round to
        NewerFile answer = x.askNewer(x.context, shown);
        if (answer == NewerFile::kCancel) {
          SetMessage(x, L"展開を中止しました。");
          code = kExitCancelled;
          break;
        }
        if (answer == NewerFile::kKeep) {
          keptNewer = true;
          skip = true;
        }
      }
    }
    if (skip) {
      InterlockedExchangeAdd64(&x.bytesDone, static_cast<LONG64>(info.originalSize));
      continue;
    }
    if (x.startFile) x.startFile(x.context, shown);

    HANDLE out = CreateTempBeside(*w);
    if (out == INVALID_HANDLE_VALUE) {
      SetMessage(x, L"ファイル ", shown, L" を書き込めません。");
      code = kExitWriteFailed;
      break;
    }
    DataResult data = WriteData(*w, reader, info, out, x);
    if (data == DataResult::kOk) {
      FILETIME created = AsFileTime(info.hasFileTimes ? info.creationTime : archivedTime);
      FILETIME accessed = AsFileTime(info.hasFileTimes ? info.lastAccessTime : archivedTime);
      FILETIME written = AsFileTime(archivedTime);
      SetFileTime(out, &created, &accessed, &written);
    }
    CloseHandle(out);
    if (data == DataResult::kOk) {
      if (exists) SetFileAttributesW(w->path, FILE_ATTRIBUTE_NORMAL);  // a read-only file cannot be replaced
      if (!MoveFileExW(w->temp, w->path, MOVEFILE_REPLACE_EXISTING)) data = DataResult::kWriteFailed;
    }
    if (data != DataResult::kOk) {
      DeleteFileW(w->temp);
      if (data == DataResult::kCorrupt) {
        SetMessage(x, L"書庫が壊れています（CRC が一致しません）: ", shown);
        code = kExitBadArchive;
      } else {
        SetMessage(x, L"ファイル ", shown, L" を書き込めません。");
        code = kExitWriteFailed;
      }
      break;
    }
    if (info.hasAttributes && (info.attributes & kRestoredAttributes))
      SetFileAttributesW(w->path, info.attributes & kRestoredAttributes);
    ++x.filesWritten;
  }
  w->writer.Stop();
  if (archive != INVALID_HANDLE_VALUE) CloseHandle(archive);
  HeapFree(GetProcessHeap(), 0, w);
  if (code == kExitOk && keptNewer) {
    SetMessage(x, L"展開しました。展開先の方が新しいファイルは上書きしていません。");
    return kExitNewerKept;
  }
  if (code == kExitOk) SetMessage(x, L"すべてのファイルを展開しました。");
  return code;
}

}  // namespace sfx
