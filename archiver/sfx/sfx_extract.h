// Extraction of the archive appended to this program. Plain Win32 and fixed buffers: the program
// carries no C++ library.
#pragma once
#include <windows.h>

namespace sfx {

// Exit codes of an unattended run (also the result of a run with windows).
enum ExitCode {
  kExitOk = 0,
  kExitUsage = 1,         // bad command-line arguments
  kExitBadArchive = 2,    // archive missing, damaged, or a CRC mismatch
  kExitWriteFailed = 3,   // a folder or file could not be created or written
  kExitUnsafeName = 4,    // an entry would land outside the target folder
  kExitNewerKept = 5,     // finished, but newer files in the target were kept
  kExitCancelled = 6,     // the operator stopped it
  kExitUnexpected = 7,    // an unexpected fault (an exception) stopped the program
};

enum class NewerFile { kOverwrite, kKeep, kCancel };

struct Extraction {
  const wchar_t* targetFolder;  // existing or creatable folder, without trailing backslash
  // Asked for a file in the target that is newer than the archived one.
  NewerFile (*askNewer)(void* context, const wchar_t* path);
  void* context;
  // Told the path of each file before it is restored (may be null). Runs on the extracting thread.
  void (*startFile)(void* context, const wchar_t* path);
  // Bytes of all files in the archive, and of those restored or skipped so far: set while
  // ExtractAll runs, readable from another thread at any time.
  volatile LONG64 bytesTotal;
  volatile LONG64 bytesDone;
  wchar_t message[1024];  // first error, or the success text
  int filesWritten;
};

// The folder recorded in the archive (the folder the data came from), as ANSI bytes converted;
// empty when the archive has none. Returns false when no archive is attached to this program or
// its first header is damaged.
bool ReadRecordedFolder(wchar_t* folder, int capacity);

// Extracts every entry. Stops at the first error; returns an ExitCode.
int ExtractAll(Extraction& extraction);

}  // namespace sfx
