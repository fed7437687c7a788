#include "setup/control/drive_choice.h"

#include "common/text.h"

namespace drives {

std::vector<std::wstring> SplitDriveStrings(std::wstring_view buffer) {
  std::vector<std::wstring> roots;
  std::size_t start = 0;
  while (start < buffer.size() && roots.size() < kMaxDriveRoots) {
    std::size_t end = buffer.find(L'\0', start);
    if (end == std::wstring_view::npos) end = buffer.size();
    if (end == start) break;  // the empty string that ends the list
    roots.emplace_back(buffer.substr(start, end - start));
    start = end + 1;
  }
  return roots;
}

std::wstring RequestedDrive(const std::wstring& driveArgument, const std::wstring& listDrive) {
  std::wstring drive = text::UpperAscii(driveArgument.empty() ? listDrive : driveArgument);
  if (drive.empty() || drive.back() != L'\\') drive.push_back(L'\\');
  return drive;
}

DriveChoice ChooseDrives(const std::vector<std::wstring>& roots, const std::wstring& requested,
                         const std::function<bool(const std::wstring& root)>& offered) {
  DriveChoice choice;
  for (const auto& root : roots) {
    if (!offered(root)) continue;
    choice.items.push_back(text::UpperAscii(root));
    if (choice.selected < 0 && choice.items.back() == requested) {
      choice.selected = static_cast<int>(choice.items.size()) - 1;
    }
  }
  if (choice.selected < 0 && !choice.items.empty()) choice.selected = 0;
  return choice;
}

}  // namespace drives
