// The launcher's switches: a table of command lines with what they ask for or why they are
// refused, and the argument split.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/command_line.h"

namespace {

using launcher::BackupChoice;
using launcher::Edition;
using launcher::RunMode;

struct SwitchCase {
  const char* name;
  const wchar_t* commandLine;  // after the program path
  bool accepted;
  RunMode mode;
  bool quiet;
  Edition edition;
  const wchar_t* drive;
  BackupChoice backup;
  const wchar_t* log;
};

constexpr auto I = Edition::Insurer;
constexpr auto P = Edition::Prefecture;
constexpr auto A = BackupChoice::Auto;

const SwitchCase kCases[] = {
    {"NoArguments", L"", true, RunMode::Form, false, I, L"", A, L""},
    {"QuietNew", L"/quiet /new", true, RunMode::NewInstall, true, I, L"", A, L""},
    {"DashesAndCase", L"-QUIET -New", true, RunMode::NewInstall, true, I, L"", A, L""},
    {"Maintenance", L"/quiet /maintenance /log:C:\\Logs\\d.log", true, RunMode::Maintenance, true, I, L"", A,
     L"C:\\Logs\\d.log"},
    {"AllOfNew", L"/new /quiet /edition:Prefecture /drive:d: /backup:NO /log:\"C:\\My Logs\\x.log\"", true,
     RunMode::NewInstall, true, P, L"D:\\", BackupChoice::No, L"C:\\My Logs\\x.log"},
    {"DriveWithBackslash", L"/quiet /new /drive:E:\\ /backup:yes /edition:insurer", true, RunMode::NewInstall, true,
     I, L"E:\\", BackupChoice::Yes, L""},
    {"NewWithoutQuiet", L"/new", true, RunMode::NewInstall, false, I, L"", A, L""},
    {"Usage", L"/?", true, RunMode::Usage, false, I, L"", A, L""},
    {"UsageBeatsWrongSwitches", L"/quiet /bogus -?", true, RunMode::Usage, true, I, L"", A, L""},
    // Refused: the quiet flag is still known, so the refusal shows no box.
    {"QuietAlone", L"/quiet", false, RunMode::Form, true, I, L"", A, L""},
    {"BothFlows", L"/quiet /new /maintenance", false, RunMode::Form, true, I, L"", A, L""},
    {"Unknown", L"/quiet /new /silent", false, RunMode::Form, true, I, L"", A, L""},
    {"RefusedStillLogs", L"/quiet /new /silent /log:D:\\a.log", false, RunMode::Form, true, I, L"", A, L"D:\\a.log"},
    {"UsageLogs", L"-? /log:D:\\a.log /quiet", true, RunMode::Usage, true, I, L"", A, L"D:\\a.log"},
    {"NotASwitch", L"/quiet /new extra", false, RunMode::Form, true, I, L"", A, L""},
    {"Repeated", L"/quiet /new /new", false, RunMode::Form, true, I, L"", A, L""},
    {"WrongEdition", L"/quiet /new /edition:city", false, RunMode::Form, true, I, L"", A, L""},
    {"DriveWithoutColon", L"/quiet /new /drive:D", false, RunMode::Form, true, I, L"", A, L""},
    {"DriveWithFolder", L"/quiet /new /drive:D:\\x", false, RunMode::Form, true, I, L"", A, L""},
    {"DriveNotALetter", L"/quiet /new /drive:1:", false, RunMode::Form, true, I, L"", A, L""},
    {"WrongBackup", L"/quiet /new /backup:maybe", false, RunMode::Form, true, I, L"", A, L""},
    {"EmptyLog", L"/quiet /new /log:", false, RunMode::Form, true, I, L"", A, L""},
    {"DriveWithMaintenance", L"/quiet /maintenance /drive:D:", false, RunMode::Form, true, I, L"", A, L""},
    {"EditionWithMaintenance", L"/quiet /maintenance /edition:insurer", false, RunMode::Form, true, I, L"", A, L""},
    {"BackupWithMaintenance", L"/quiet /maintenance /backup:no", false, RunMode::Form, true, I, L"", A, L""},
    {"FlagWithValue", L"/quiet:1 /new", false, RunMode::Form, false, I, L"", A, L""},
    {"LogAlone", L"/log:C:\\x.log", false, RunMode::Form, false, I, L"", A, L"C:\\x.log"},
    {"BareSlash", L"/ /new", false, RunMode::Form, false, I, L"", A, L""},
    // No switch of ours at all: the command line is ignored and the form shows, as it always did.
    {"NotOurs", L"foo", true, RunMode::Form, false, I, L"", A, L""},
    {"NoneOfOurSwitches", L"/silent foo -x", true, RunMode::Form, false, I, L"", A, L""},
    {"RemoveMedium", L"/quiet /new /removemedium", true, RunMode::NewInstall, true, I, L"", A, L""},
    {"RemoveMediumWithoutQuiet", L"/new /removemedium", false, RunMode::Form, false, I, L"", A, L""},
    {"RemoveMediumTwice", L"/quiet /new /removemedium /REMOVEMEDIUM", false, RunMode::Form, true, I, L"", A, L""},
};

class Switches : public testing::TestWithParam<SwitchCase> {};

// What a command line asks for, or that it is refused with a reason; /quiet and /log: count in
// every set.
TEST_P(Switches, Parse) {
  const SwitchCase& c = GetParam();
  launcher::Switches s;
  std::wstring reason;
  const bool accepted = launcher::ParseSwitches(launcher::SplitArguments(c.commandLine), s, &reason);
  EXPECT_EQ(accepted, c.accepted);
  EXPECT_EQ(s.quiet, c.quiet);
  EXPECT_EQ(s.logPath, c.log);
  if (!accepted) {
    EXPECT_FALSE(reason.empty());
    return;
  }
  EXPECT_EQ(s.mode, c.mode);
  EXPECT_EQ(s.edition, c.edition);
  EXPECT_EQ(s.drive, c.drive);
  EXPECT_EQ(s.backup, c.backup);
  EXPECT_EQ(s.removeMedium, std::string(c.name) == "RemoveMedium");
}

INSTANTIATE_TEST_SUITE_P(Table, Switches, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The program path is skipped by the system's rule (quoted: up to its closing quote); quotes group
// blanks into one argument and a trailing backslash stays.
TEST(LauncherArguments, SplitAfterTheProgram) {
  using V = std::vector<std::wstring>;
  EXPECT_EQ(launcher::ArgumentsAfterProgram(L"\"C:\\My Medium\\Doorman.exe\" /quiet  /new"), (V{L"/quiet", L"/new"}));
  EXPECT_EQ(launcher::ArgumentsAfterProgram(L"Doorman.exe\t/log:\"C:\\A B\\\" /new"), (V{L"/log:C:\\A B\\", L"/new"}));
  EXPECT_EQ(launcher::ArgumentsAfterProgram(L"Doorman.exe"), V{});
  EXPECT_EQ(launcher::ArgumentsAfterProgram(L"\"C:\\Doorman.exe\""), V{});
  EXPECT_EQ(launcher::ArgumentsAfterProgram(L"Doorman.exe \"\""), (V{L""}));
}

// The usage names every switch and the exit codes.
TEST(LauncherArguments, UsageNamesEverySwitch) {
  const std::wstring usage = launcher::UsageText();
  for (const wchar_t* word : {L"/quiet", L"/new", L"/maintenance", L"/edition:", L"/drive:", L"/backup:", L"/log:",
                              L"/removemedium", L"/?", L"終了コード", L"1618"})
    EXPECT_NE(usage.find(word), std::wstring::npos);
}

}  // namespace
