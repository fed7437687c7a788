// The drive list of the selection panel: which drive roots it offers and which one it preselects.
// Portable, so the rules are tested natively; the form asks the system for roots and drive types.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace drives {

inline constexpr std::size_t kMaxDriveRoots = 200;

// Splits the NUL-separated drive strings of the system (a letter, a colon and a backslash each,
// the list ended by an empty string) into roots; at most kMaxDriveRoots.
std::vector<std::wstring> SplitDriveStrings(std::wstring_view buffer);

// The drive root to preselect: the drive argument when non-empty, else DRIVE= of the setup list;
// letters a to z upper-cased; a backslash appended unless it ends with one (so "" becomes "\").
std::wstring RequestedDrive(const std::wstring& driveArgument, const std::wstring& listDrive);

struct DriveChoice {
  std::vector<std::wstring> items;  // upper-cased roots, in the system's order
  int selected = -1;                // -1 only when items is empty
};

// Offers every root that offered(root) accepts (the form leaves CD-ROM and removable drives out),
// selects the one equal to requested, else the first.
DriveChoice ChooseDrives(const std::vector<std::wstring>& roots, const std::wstring& requested,
                         const std::function<bool(const std::wstring& root)>& offered);

}  // namespace drives
