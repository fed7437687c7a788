// Finding the files a list names on the medium. Lists write Windows paths (backslashes, any letter
// case); on Linux the folder tree is walked with names compared ignoring the case of a to z, as
// Windows would find them.
#pragma once
#include <filesystem>
#include <cstddef>
#include <optional>
#include <string_view>

namespace lstcheck {

// The existing file or folder that relative (a list path, "\" or "/" separated) names below base,
// or nothing. A drive or a rooted path is no relative path and finds nothing.
std::optional<std::filesystem::path> FindOnMedium(const std::filesystem::path& base, std::wstring_view relative);

// Where a list path leads when it is read from a folder `depth` levels below the medium root.
// A rooted path, a drive or a network path is absolute. ".." above the root climbs out: Windows
// would stay at the drive root and read another file than written, and the checker must not look
// outside the medium.
enum class PathPlace { kInside, kAbsolute, kClimbsOut };
PathPlace PlaceOnMedium(std::wstring_view path, std::size_t depth);

// A program file of the medium (.EXE or .DLL): placed by the build, not kept with the lists.
bool IsProgramFile(std::wstring_view path);

}  // namespace lstcheck
