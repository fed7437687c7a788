#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/control/drive_choice.h"

namespace {

using Roots = std::vector<std::wstring>;
using namespace std::string_literals;

// The system's list ends with an empty string; at most 200 roots are taken.
TEST(DriveChoice, SplitsTheSystemsDriveStrings) {
  EXPECT_EQ(drives::SplitDriveStrings(L"C:\\\0d:\\\0\0"s), (Roots{L"C:\\", L"d:\\"}));
  EXPECT_EQ(drives::SplitDriveStrings(L"C:\\"s), (Roots{L"C:\\"}));
  EXPECT_TRUE(drives::SplitDriveStrings(L"\0\0"s).empty());
  std::wstring many;
  for (int i = 0; i < 250; ++i) many += L"X:\\"s + L'\0';
  EXPECT_EQ(drives::SplitDriveStrings(many).size(), 200u);
}

// The drive argument wins over DRIVE=; ASCII letters are upper-cased; a backslash is appended.
TEST(DriveChoice, RequestedDriveIsNormalised) {
  EXPECT_EQ(drives::RequestedDrive(L"d:", L"C:\\"), L"D:\\");
  EXPECT_EQ(drives::RequestedDrive(L"", L"e:\\"), L"E:\\");
  EXPECT_EQ(drives::RequestedDrive(L"", L""), L"\\");
  EXPECT_EQ(drives::RequestedDrive(L"ｄ:", L""), L"ｄ:\\");  // full-width letters stay
}

// Left-out drives are never offered; the requested one is selected, else the first.
TEST(DriveChoice, SelectsTheRequestedDriveElseTheFirst) {
  const Roots roots{L"c:\\", L"D:\\", L"E:\\", L"f:\\"};
  const auto fixedOnly = [](const std::wstring& r) { return r != L"E:\\" && r != L"f:\\"; };
  auto choice = drives::ChooseDrives(roots, L"D:\\", fixedOnly);
  EXPECT_EQ(choice.items, (Roots{L"C:\\", L"D:\\"}));
  EXPECT_EQ(choice.selected, 1);
  EXPECT_EQ(drives::ChooseDrives(roots, L"C:\\", fixedOnly).selected, 0);
  EXPECT_EQ(drives::ChooseDrives(roots, L"E:\\", fixedOnly).selected, 0);
  EXPECT_EQ(drives::ChooseDrives(roots, L"\\", fixedOnly).selected, 0);
  const auto none = drives::ChooseDrives(roots, L"C:\\", [](const std::wstring&) { return false; });
  EXPECT_TRUE(none.items.empty());
  EXPECT_EQ(none.selected, -1);
}

}  // namespace
