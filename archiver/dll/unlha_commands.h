// The two archiver commands behind Unlha.
#pragma once
#include <windows.h>

#include <string>

#include "lzh_archive.h"
#include "unlha_command.h"

namespace unlha {

struct Outcome {
  int code;
  std::string message;  // short text for the caller's output buffer (ASCII)
};

// a: creates the archive or extends it; entries already in it under the same name are replaced.
Outcome RunAdd(const Command& command);
// s: writes <destination>\<archive base name>.EXE, the self-extracting program followed by the
// checked archive. `module` is this DLL, which carries the program as a resource.
Outcome RunMakeSfx(const Command& command, HMODULE module);

int CodeFor(lzh::ArchiveError error);

}  // namespace unlha
