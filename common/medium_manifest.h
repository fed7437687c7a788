// The medium manifest "Medium.manifest" in the root folder of an install medium, beside
// Doorman.lst: the list of the files the medium consists of, so that the remover deletes those
// and nothing else. UTF-8 text, lines ending with CR LF:
//
//   ; Varnel medium manifest 1
//   <sha256, 64 lowercase hex digits> <size in bytes, decimal> <relative path, backslashes>
//
// The path is relative to the medium's root folder; it has no empty, "." or ".." part, no drive,
// no forward slash and no control character. The manifest does not list itself. Portable, so the
// list checker writes it on any host and the parser is fuzzed natively.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace manifest {

inline constexpr char kFileName[] = "Medium.manifest";
inline constexpr char kHeader[] = "; Varnel medium manifest 1";
// A manifest larger than this is refused unread; a medium of a few thousand files needs far less.
inline constexpr std::size_t kMaxBytes = 16u << 20;
// The longest path a line may hold, in bytes.
inline constexpr std::size_t kMaxPathBytes = 4096;

struct Entry {
  std::string hash;  // 64 lowercase hex digits
  std::uint64_t size = 0;
  std::string path;  // UTF-8, parts separated by single backslashes
};

// True for a relative path as the manifest may hold it (see above), valid UTF-8 and at most
// kMaxPathBytes long.
bool IsPlainRelativePath(std::string_view path);

// The entries of a manifest's text, or nothing when the text is not a manifest: a missing or other
// first line, a line that is not "<hash> <size> <path>" as above, a line without its CR LF, or more
// than kMaxBytes, or a path listed twice (letters A to Z compared without regard to case). Lines
// are taken in order; nothing is left out.
std::optional<std::vector<Entry>> Parse(std::string_view text);

// The manifest's text for entries, which must each be valid as Parse reads them; sorted by path.
std::string Format(std::vector<Entry> entries);

}  // namespace manifest
