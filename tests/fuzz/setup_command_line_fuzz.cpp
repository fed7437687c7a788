// The setup engine's command-line splitter and its drive list. Rules checked:
// - arguments never hold a double quote, and written out again, each in quotes, they split back
//   to themselves (empty ones excepted: a "" pair yields no argument);
// - ProgramArguments is the split without its first item;
// - the drive list keeps at most its capacity of non-empty roots, and the preselection is the
//   requested drive when it is offered, else the first item.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "setup/control/command_line.h"
#include "setup/control/drive_choice.h"

namespace {

std::wstring Upper(std::wstring s) {
  for (wchar_t& c : s)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - 32);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Two bytes per character, so characters beyond Latin-1 and NULs appear too.
  std::wstring line;
  for (std::size_t i = 0; i + 1 < size; i += 2) line.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));

  const std::vector<std::wstring> args = cmdline::SplitCommandLine(line);
  std::wstring rebuilt;
  std::vector<std::wstring> nonEmpty;
  std::size_t characters = 0;
  for (const std::wstring& a : args) {
    FUZZ_REQUIRE(a.find(L'"') == std::wstring::npos);
    characters += a.size();
    if (a.empty()) continue;
    nonEmpty.push_back(a);
    rebuilt += L" \"" + a + L"\"";
  }
  FUZZ_REQUIRE(characters <= line.size());
  FUZZ_REQUIRE(cmdline::SplitCommandLine(rebuilt) == nonEmpty);
  std::vector<std::wstring> rest = args;
  if (!rest.empty()) rest.erase(rest.begin());
  FUZZ_REQUIRE(cmdline::ProgramArguments(line) == rest);

  // The same characters as the system's drive strings, and the first argument as requested drive.
  const std::vector<std::wstring> roots = drives::SplitDriveStrings(line);
  FUZZ_REQUIRE(roots.size() <= drives::kMaxDriveRoots);
  std::size_t used = 0;
  for (const std::wstring& root : roots) {
    FUZZ_REQUIRE(!root.empty() && root.find(L'\0') == std::wstring::npos);
    FUZZ_REQUIRE(line.compare(used, root.size(), root) == 0);
    used += root.size() + 1;
  }
  const std::wstring listDrive = args.size() > 1 ? args[1] : L"";
  const std::wstring requested = drives::RequestedDrive(args.empty() ? L"" : args[0], listDrive);
  FUZZ_REQUIRE(!requested.empty() && requested.back() == L'\\' && requested == Upper(requested));
  const drives::DriveChoice choice =
      drives::ChooseDrives(roots, requested, [](const std::wstring& root) { return root.size() % 3 != 0; });
  std::vector<std::wstring> offered;
  for (const std::wstring& root : roots)
    if (root.size() % 3 != 0) offered.push_back(Upper(root));
  FUZZ_REQUIRE(choice.items == offered);
  if (offered.empty()) {
    FUZZ_REQUIRE(choice.selected == -1);
  } else {
    FUZZ_REQUIRE(choice.selected >= 0 && static_cast<std::size_t>(choice.selected) < offered.size());
    bool present = false;
    for (const std::wstring& item : offered) present = present || item == requested;
    FUZZ_REQUIRE(present ? choice.items[choice.selected] == requested : choice.selected == 0);
  }
  return 0;
}
