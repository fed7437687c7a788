// The remover's argument as text: exit codes, the target it names, and the syntactic checks of
// "<folder>\<pattern>" that need no file system. Portable, so the rules are fuzzed natively.
#pragma once
#include <string>
#include <string_view>

namespace sweeper {

// Exit codes of SWEEPER2.EXE.
enum ExitCode : int {
  kDone = 0,           // front: the removal is scheduled; copy: everything planned is gone
  kBadCommandLine = 1, // not "<folder>\<pattern> n"
  kRefusedFolder = 2,  // relative, climbing, a link, or not an existing folder
  kReadOnlyMedium = 3, // the folder cannot be written (a CD-ROM, a write-protected volume)
  kCannotStart = 4,    // the copy in the temporary folder could not be made or started
  kLeftOver = 5,       // copy: some entries could not be removed
  kInternalError = 6,  // an exception reached the top of the program
};

struct Target {
  std::wstring folder;   // absolute, ends with a backslash
  std::wstring pattern;  // a file-name pattern such as "*.*", no folder part
};

// A drive path (a letter a to z in either case, ":\") or a UNC path ("\\server\...").
bool IsAbsolute(std::wstring_view path);

// True for a "." or ".." part, an empty part after the start (a doubled backslash, an empty UNC
// server name) or a forward slash anywhere: such a text may name something other than what it
// seems to.
bool HasOddParts(std::wstring_view path);

// The text checks of ParseTarget. The argument splits at its last backslash into folder (with the
// backslash) and pattern. kBadCommandLine: no backslash, an empty pattern, or a pattern holding
// ":", "/" or a double quote (the remover hands the argument on in double quotes). kRefusedFolder:
// the folder is relative, has odd parts or holds a double quote. Otherwise kDone with target
// filled; on a refusal target is left as it may be.
int SplitTarget(std::wstring_view argument, Target& target);

}  // namespace sweeper
