// Shell link files (".lnk"): the menu shortcut "Varnel メニュー" and the removal of old shortcuts.
// Nothing here reports a failure: a shortcut that cannot be written is simply missing. Windows only.
#pragma once
#include <string>
#include <vector>

namespace shortcuts {

inline constexpr int kCommonDesktop = 25;   // CSIDL_COMMON_DESKTOPDIRECTORY
inline constexpr int kUserDesktop = 16;     // CSIDL_DESKTOPDIRECTORY
inline constexpr int kCommonPrograms = 23;  // CSIDL_COMMON_PROGRAMS
inline constexpr int kUserPrograms = 2;     // CSIDL_PROGRAMS

// The menu shortcut's description and file name (without ".lnk").
inline constexpr wchar_t kMenuCaption[] = L"Varnel メニュー";

// The file-system path of a special folder, without a trailing backslash; empty when the system
// cannot resolve it. owner: the window for shell dialogs (may be null).
std::wstring GetSpecialFolder(int csidl, void* owner);

// save true: creates or replaces GetSpecialFolder(csidl) + "\" + caption + ".lnk", a link to
// folder + "\" + fileName with working folder `folder` (or workingFolder when not empty),
// description caption, show command 10, and arguments / icon location when not empty.
// save false: deletes that file (a missing one is no error).
// Does nothing when the special folder does not resolve.
void CreateShortcut(const std::wstring& folder, const std::wstring& fileName, const std::wstring& caption,
                    const std::wstring& arguments, const std::wstring& workingFolder,
                    const std::wstring& iconPath, int csidl, bool save, void* owner);

// The menu shortcut to destination (the copied menu program) on the desktop and in the Programs
// menu, each in the all-users folder when the system has one, else the current user's. With the
// menu icon flag off the desktop shortcut is removed again.
void CreateMenuShortcuts(const std::wstring& destination, bool menuIconFlag, void* owner);

// For each entry of the removal list up to the first empty one: the first file named entry +
// ".lnk" found below windowsFolder (ending with a backslash), depth first, is deleted.
void RemoveOldShortcuts(const std::vector<std::wstring>& removals, const std::wstring& windowsFolder);

}  // namespace shortcuts
