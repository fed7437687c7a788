// Shortcut files written through the shell link object and read back through IShellLinkW.
#include "setup/commands/shortcuts.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include "links.h"
#include "sandbox.h"

namespace {

using cmdtest::ReadLink;
using cmdtest::Exists;
using cmdtest::Sandbox;

// How many files in folder start with "Varnel".
int MenuLinkCount(const std::wstring& folder) {
  WIN32_FIND_DATAW d;
  HANDLE h = FindFirstFileW((folder + L"\\Varnel*").c_str(), &d);
  if (h == INVALID_HANDLE_VALUE) return 0;
  int n = 0;
  do ++n;
  while (FindNextFileW(h, &d));
  FindClose(h);
  return n;
}

class Shortcuts : public testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    desktop = shortcuts::GetSpecialFolder(shortcuts::kCommonDesktop, nullptr);
    if (desktop.empty()) desktop = shortcuts::GetSpecialFolder(shortcuts::kUserDesktop, nullptr);
    programs = shortcuts::GetSpecialFolder(shortcuts::kCommonPrograms, nullptr);
    if (programs.empty()) programs = shortcuts::GetSpecialFolder(shortcuts::kUserPrograms, nullptr);
    ASSERT_FALSE(desktop.empty());
    ASSERT_FALSE(programs.empty());
    CreateDirectoryW(desktop.c_str(), nullptr);
    CreateDirectoryW(programs.c_str(), nullptr);
    Clean();
  }
  void TearDown() override {
    Clean();
    CoUninitialize();
  }
  void Clean() {
    DeleteFileW(DesktopLink().c_str());
    DeleteFileW(ProgramsLink().c_str());
  }
  std::wstring DesktopLink() const { return desktop + L"\\Varnel メニュー.lnk"; }
  std::wstring ProgramsLink() const { return programs + L"\\Varnel メニュー.lnk"; }

  Sandbox box;
  std::wstring desktop, programs;
};

TEST_F(Shortcuts, SpecialFoldersHaveNoTrailingBackslash) {
  EXPECT_NE(desktop.back(), L'\\');
  EXPECT_EQ(shortcuts::GetSpecialFolder(0x7FFF, nullptr), L"") << "an unknown folder id resolves to nothing";
}

// The menu shortcut goes to the desktop and the Programs menu: target DESTINATION, working folder
// its folder, description the caption, show command 10. A second run replaces both files.
TEST_F(Shortcuts, MenuShortcutReadsBackAndIsReplaced) {
  const std::wstring first = box[L"app\\Menu.exe"];
  shortcuts::CreateMenuShortcuts(first, true, nullptr);
  for (const std::wstring& file : {DesktopLink(), ProgramsLink()}) {
    SCOPED_TRACE(std::string(file.begin(), file.end()));
    const auto link = ReadLink(file);
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(link->target, first);
    EXPECT_EQ(link->workingFolder, box[L"app"]);
    EXPECT_EQ(link->description, L"Varnel メニュー");
    // The file's show command field (offset 0x3C of the link header). Wine's link object reads
    // the stored 10 back as 1, so the object's answer is checked on Windows only.
    const std::string raw = cmdtest::ReadBytes(file);
    ASSERT_GT(raw.size(), 0x40u);
    EXPECT_EQ(static_cast<unsigned char>(raw[0x3C]), SW_SHOWDEFAULT);
    if (!GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version")) {
      EXPECT_EQ(link->showCommand, SW_SHOWDEFAULT);
    }
  }
  const std::wstring second = box[L"other\\Menu2.exe"];
  shortcuts::CreateMenuShortcuts(second, true, nullptr);
  EXPECT_EQ(MenuLinkCount(desktop), 1);
  EXPECT_EQ(MenuLinkCount(programs), 1);
  EXPECT_EQ(ReadLink(DesktopLink())->target, second);
  EXPECT_EQ(ReadLink(ProgramsLink())->workingFolder, box[L"other"]);
}

// With the menu icon flag off the desktop holds no menu shortcut, not even an older one.
TEST_F(Shortcuts, IconFlagOffLeavesOnlyTheProgramsMenu) {
  shortcuts::CreateMenuShortcuts(box[L"app\\Menu.exe"], true, nullptr);
  ASSERT_TRUE(Exists(DesktopLink()));
  shortcuts::CreateMenuShortcuts(box[L"app\\Menu.exe"], false, nullptr);
  EXPECT_FALSE(Exists(DesktopLink()));
  EXPECT_TRUE(Exists(ProgramsLink()));
}

// Old shortcuts: the first depth-first match below the folder is deleted; the list ends at its
// first empty entry; an entry found nowhere is skipped.
TEST_F(Shortcuts, RemoveOldShortcutsTakesTheFirstMatch) {
  const std::wstring top = box.Write(L"win\\dup.lnk", "l");
  const std::wstring deeper = box.Write(L"win\\sub\\dup.lnk", "l");
  const std::wstring nested = box.Write(L"win\\sub\\deep\\old.lnk", "l");
  const std::wstring afterEmpty = box.Write(L"win\\late.lnk", "l");
  shortcuts::RemoveOldShortcuts({L"dup", L"absent", L"old", L"", L"late"}, box[L"win\\"]);
  EXPECT_FALSE(Exists(top));
  EXPECT_TRUE(Exists(deeper));
  EXPECT_FALSE(Exists(nested));
  EXPECT_TRUE(Exists(afterEmpty));
}

}  // namespace
