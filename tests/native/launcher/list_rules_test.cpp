// The launcher list rules on their own: headers, [INIT] keys, sections, field split, command line
// and result judgement.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/list_rules.h"

namespace {

using launchlist::FlowVariant;
using launchlist::Header;

struct InitOutcome {
  launcher::LauncherState state;
  launcher::InitTexts texts;
  std::size_t linesRead = 0;
};

InitOutcome ReadInit(const std::vector<std::wstring>& lines) {
  InitOutcome out;
  out.state.tempFolder = L"C:\\TEMP\\";
  launchlist::InitReader reader(out.state, out.texts);
  for (const auto& line : lines) {
    ++out.linesRead;
    if (!reader.Feed(line)) break;
  }
  return out;
}

// Headers count by their first six or ten characters, case-insensitively; other bracketed lines
// are none. "[COMMAND10]" differs from "[COMMAND1]" in its tenth character.
TEST(LauncherListHeaders, RecognisedByPrefix) {
  EXPECT_EQ(launchlist::HeaderOf(L"[init]"), Header::Init);
  EXPECT_EQ(launchlist::HeaderOf(L"[INIT]xyz"), Header::Init);
  EXPECT_EQ(launchlist::HeaderOf(L"[COMMAND1]0"), Header::Command1);
  EXPECT_EQ(launchlist::HeaderOf(L"[COMMAND10]"), Header::None);
  EXPECT_EQ(launchlist::HeaderOf(L"[command2]"), Header::Command2);
  EXPECT_EQ(launchlist::HeaderOf(L"[Command3] x"), Header::Command3);
  EXPECT_EQ(launchlist::HeaderOf(L"[COMMAND4]"), Header::None);
  EXPECT_EQ(launchlist::HeaderOf(L"[INI]"), Header::None);
  EXPECT_EQ(launchlist::HeaderOf(L"[ＩＮＩＴ]"), Header::None);  // full-width letters never fold
}

// A list without [INIT] leaves every default; keys before [INIT] do not count.
TEST(LauncherInit, NoInitSectionKeepsDefaults) {
  auto out = ReadInit({L"TITLE=before", L"START=2", L"MENTE=Y", L"[OTHER]", L"DEL=Y"});
  EXPECT_EQ(out.state.startMode, 0);
  EXPECT_FALSE(out.texts.hasTitle);
  EXPECT_FALSE(out.state.maintenanceDrive);
  EXPECT_FALSE(out.state.removeInstaller);
  EXPECT_TRUE(out.state.resultFilePath.empty());
}

// A command-section header ends the reading, even before [INIT].
TEST(LauncherInit, CommandHeaderStopsReading) {
  auto before = ReadInit({L"[COMMAND1]", L"[INIT]", L"START=2", L"TITLE=x"});
  EXPECT_EQ(before.linesRead, 1u);
  EXPECT_EQ(before.state.startMode, 0);
  EXPECT_FALSE(before.texts.hasTitle);

  auto after = ReadInit({L"[INIT]", L"START=1", L"[command3]", L"START=2", L"DEL=Y"});
  EXPECT_EQ(after.state.startMode, 1);
  EXPECT_FALSE(after.state.removeInstaller);
}

// START= takes only the exact texts 0, 1, 2; the last valid one wins; other keys never set it.
TEST(LauncherInit, StartModeValues) {
  struct Case {
    std::vector<std::wstring> lines;
    int mode;
  } cases[] = {
      {{L"START=2"}, 2},
      {{L"start=1"}, 1},
      {{L"START=3"}, 0},
      {{L"START= 1"}, 0},
      {{L"START=1 "}, 1},  // trailing blanks go with the trim of the line
      {{L"START=2", L"START=x", L"START=1", L"START=12"}, 1},
      {{L"TITLE=1", L"MENTE=2"}, 0},
      {{L"START=２"}, 0},  // full-width digit
      {{L"START =2"}, 0},  // blank before the sign: no key line
  };
  for (const auto& c : cases) {
    std::vector<std::wstring> lines{L"[INIT]"};
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(ReadInit(lines).state.startMode, c.mode) << testing::PrintToString(c.lines);
  }
}

// MENTE= and DEL= take Y in either case only, and stay set once set.
TEST(LauncherInit, FlagValues) {
  struct Case {
    std::wstring line;
    bool set;
  } cases[] = {{L"MENTE=Y", true}, {L"mente=y", true}, {L"MENTE=YES", false}, {L"MENTE= Y", false},
               {L"MENTE=N", false}, {L"MENTE=", false}, {L"MENTE=Ｙ", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(ReadInit({L"[INIT]", c.line}).state.maintenanceDrive, c.set) << c.line;
    std::wstring del = L"DEL=" + c.line.substr(6);
    EXPECT_EQ(ReadInit({L"[INIT]", del}).state.removeInstaller, c.set) << del;
  }
  EXPECT_TRUE(ReadInit({L"[INIT]", L"MENTE=Y", L"MENTE=N", L"DEL=y", L"DEL=NO"}).state.maintenanceDrive);
  EXPECT_TRUE(ReadInit({L"[INIT]", L"DEL=y", L"DEL=NO"}).state.removeInstaller);
}

// Values are verbatim after the sign; comments, indentation, and other keys behave as written.
TEST(LauncherInit, TextKeys) {
  auto out = ReadInit({L"[INIT]", L"Title=Setup", L"TITLE =Other", L";TITLE=comment", L"   MESS=one  ",
                       L"MESS=", L"mess=Three = 3", L"LOG=Result.INI", L"LOG=last.ini", L"PG=menu.exe",
                       L"PG=Ｐｒｏｇ.EXE", L"UNKNOWN=1", L"no key line", L"[SOMETHING]", L"TITLE=Last  Title"});
  EXPECT_TRUE(out.texts.hasTitle);
  EXPECT_EQ(out.texts.title, L"Last  Title");
  EXPECT_EQ(out.texts.messages, (std::vector<std::wstring>{L"one", L"", L"Three = 3"}));
  EXPECT_EQ(out.state.resultFilePath, L"C:\\TEMP\\last.ini");
  EXPECT_EQ(out.state.guardedPrograms, (std::vector<std::wstring>{L"menu.exe", L"Ｐｒｏｇ.EXE"}));
  EXPECT_EQ(out.state.startMode, 0);
}

// Sections by button and edition.
TEST(LauncherFlowSections, ByButtonAndEdition) {
  using launchlist::SectionRuns;
  EXPECT_TRUE(SectionRuns(Header::Command1, FlowVariant::NewInstall, false));
  EXPECT_TRUE(SectionRuns(Header::Command1, FlowVariant::NewInstall, true));
  EXPECT_FALSE(SectionRuns(Header::Command2, FlowVariant::NewInstall, true));
  EXPECT_FALSE(SectionRuns(Header::Command3, FlowVariant::NewInstall, false));
  EXPECT_TRUE(SectionRuns(Header::Command3, FlowVariant::NewInstall, true));
  EXPECT_FALSE(SectionRuns(Header::Command1, FlowVariant::Maintenance, true));
  EXPECT_TRUE(SectionRuns(Header::Command2, FlowVariant::Maintenance, false));
  EXPECT_FALSE(SectionRuns(Header::Command3, FlowVariant::Maintenance, true));
  EXPECT_FALSE(SectionRuns(Header::Init, FlowVariant::NewInstall, true));
}

// Only lines that start with EXEC= (any case) and hold "=" are entries; the value is verbatim.
TEST(LauncherFlowEntries, ExecLines) {
  std::wstring value;
  EXPECT_TRUE(launchlist::EntryValue(L"exec=A\\B.EXE  x", value));
  EXPECT_EQ(value, L"A\\B.EXE  x");
  EXPECT_TRUE(launchlist::EntryValue(L"EXEC=", value));
  EXPECT_EQ(value, L"");
  EXPECT_FALSE(launchlist::EntryValue(L";EXEC=X.EXE", value));
  EXPECT_FALSE(launchlist::EntryValue(L"RUN EXEC=X.EXE", value));
  EXPECT_FALSE(launchlist::EntryValue(L"EXEC X.EXE", value));
  EXPECT_TRUE(launchlist::IsSetupEntry(L"setup\\stagehand.exe 1 K 1"));
  EXPECT_TRUE(launchlist::IsSetupEntry(L"X\\MYSTAGEHAND.EXE.BAK"));
  EXPECT_FALSE(launchlist::IsSetupEntry(L"setup\\stagehand.ex"));
}

// Fields split at runs of blanks; the fourth field takes the rest without its blanks.
TEST(LauncherFieldSplit, Table) {
  using F = launchlist::SetupFields;
  struct Case {
    std::wstring value;
    F fields;
  } cases[] = {
      {L"SETUP\\STAGEHAND.EXE 1 KEY 1", {L"SETUP\\STAGEHAND.EXE", L"1", L"KEY", L"1"}},
      {L"   A    B  ", {L"A", L"B", L"", L""}},
      {L"A B C D E", {L"A", L"B", L"C", L"DE"}},
      {L"A B C D  E   F", {L"A", L"B", L"C", L"DEF"}},
      {L"", {L"", L"", L"", L""}},
      {L"     ", {L"", L"", L"", L""}},
      {L"A\tB C", {L"A\tB", L"C", L"", L""}},  // only the space character separates
      {L"Ａ　Ｂ C", {L"Ａ　Ｂ", L"C", L"", L""}},   // an ideographic space is no blank
  };
  for (const auto& c : cases) EXPECT_EQ(launchlist::SplitSetupEntry(c.value), c.fields) << c.value.size();
}

TEST(LauncherPaths, MediumDriveAndFolder) {
  EXPECT_EQ(launchlist::MediumDrive(L"E:\\"), L"E:");
  EXPECT_EQ(launchlist::MediumDrive(L"d:\\media\\disk1\\"), L"d:");
  EXPECT_EQ(launchlist::MediumDrive(L"\\\\server\\share\\dir\\"), L"\\\\server\\share");
  EXPECT_EQ(launchlist::MediumDrive(L"\\\\server\\share"), L"\\\\server\\share");
  EXPECT_EQ(launchlist::FolderPart(L"D:\\SETUP\\STAGEHAND.EXE"), L"D:\\SETUP\\");
  EXPECT_EQ(launchlist::FolderPart(L"D:\\STAGEHAND.EXE"), L"D:\\");
}

// The list's programs lie below the start folder itself; for a medium at a drive root that is the
// drive as before, for a copied medium never the root of its drive.
TEST(LauncherPaths, MediumFolderIsTheStartFolder) {
  EXPECT_EQ(launchlist::MediumFolder(L"E:\\"), L"E:");
  EXPECT_EQ(launchlist::MediumFolder(L"C:\\Users\\Public\\Desktop\\Varnel\\"), L"C:\\Users\\Public\\Desktop\\Varnel");
  EXPECT_EQ(launchlist::MediumFolder(L"\\\\server\\share\\media\\"), L"\\\\server\\share\\media");
  EXPECT_EQ(launchlist::SetupCommandLine(launchlist::MediumFolder(L"D:\\Copies\\V1\\"), L"SETUP\\STAGEHAND.EXE",
                                         L"00", L"C:\\T\\r.ini", 1),
            L"D:\\Copies\\V1\\SETUP\\STAGEHAND.EXE 00 \"C:\\T\\r.ini\" 1");
}

// <medium drive>\<P> <D> "<result file>" <n>, the path quoted, the step without leading zeros.
TEST(LauncherCommandLine, SetupEngine) {
  EXPECT_EQ(launchlist::SetupCommandLine(L"E:", L"SETUP\\STAGEHAND.EXE", L"00", L"C:\\T\\r.ini", 1),
            L"E:\\SETUP\\STAGEHAND.EXE 00 \"C:\\T\\r.ini\" 1");
  EXPECT_EQ(launchlist::SetupCommandLine(L"E:", L"S.EXE", L"D:\\", L"", 12), L"E:\\S.EXE D:\\ \"\" 12");
}

// A program path with a blank is quoted, so CreateProcess takes it whole instead of trying the
// text up to the blank as a program first; without a blank every command line stays as it was.
TEST(LauncherCommandLine, ProgramPathsWithBlanks) {
  EXPECT_EQ(launchlist::SetupCommandLine(L"\\\\srv\\My Share", L"SETUP\\STAGEHAND.EXE", L"00", L"C:\\T\\r.ini", 2),
            L"\"\\\\srv\\My Share\\SETUP\\STAGEHAND.EXE\" 00 \"C:\\T\\r.ini\" 2");
  struct Case {
    std::wstring medium, value, line;
  } cases[] = {
      {L"E:", L"TOOLS\\TOOL.EXE one  x", L"E:\\TOOLS\\TOOL.EXE one  x"},
      {L"E:", L"TOOLS\\TOOL.EXE", L"E:\\TOOLS\\TOOL.EXE"},
      {L"E:", L"", L"E:\\"},
      {L"E:", L"\"My Tools\\TOOL.EXE\" /q", L"\"E:\\My Tools\\TOOL.EXE\" /q"},
      {L"E:", L"\"TOOLS\\TOOL.EXE\"", L"E:\\TOOLS\\TOOL.EXE"},
      {L"E:", L"\"unclosed x", L"E:\\\"unclosed x"},
      {L"\\\\srv\\My Share", L"TOOLS\\TOOL.EXE /q", L"\"\\\\srv\\My Share\\TOOLS\\TOOL.EXE\" /q"},
      {L"\\\\srv\\share", L"TOOL.EXE\t/q", L"\\\\srv\\share\\TOOL.EXE\t/q"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(launchlist::ProgramCommandLine(c.medium, c.value), c.line) << testing::PrintToString(c.value);
}

// The program path of an entry: up to the first blank or tab, or between a leading pair of double
// quotes; an unclosed quote splits nothing.
TEST(LauncherCommandLine, ProgramOfAnEntry) {
  struct Case {
    std::wstring value;
    bool split;
    std::wstring program, rest;
  } cases[] = {
      {L"TOOLS\\TOOL.EXE /q  x", true, L"TOOLS\\TOOL.EXE", L" /q  x"},
      {L"TOOL.EXE\t/q", true, L"TOOL.EXE", L"\t/q"},
      {L"TOOL.EXE", true, L"TOOL.EXE", L""},
      {L"", true, L"", L""},
      {L"\"My Tools\\T.EXE\"/q", true, L"My Tools\\T.EXE", L"/q"},
      {L"\"\"", true, L"", L""},
      {L"\"My Tools\\T.EXE /q", false, L"", L""},
  };
  for (const auto& c : cases) {
    std::wstring_view program, rest;
    EXPECT_EQ(launchlist::SplitProgramEntry(c.value, program, rest), c.split) << testing::PrintToString(c.value);
    if (!c.split) continue;
    EXPECT_EQ(program, c.program) << testing::PrintToString(c.value);
    EXPECT_EQ(rest, c.rest) << testing::PrintToString(c.value);
  }
}

// The remover's command line: exactly as before from a folder without a blank, both paths quoted
// from one with a blank.
TEST(LauncherCommandLine, Remover) {
  EXPECT_EQ(launchlist::RemoverCommandLine(L"E:\\"), L"E:\\SWEEPER2.EXE E:\\*.* n");
  EXPECT_EQ(launchlist::RemoverCommandLine(L"D:\\MEDIA\\"), L"D:\\MEDIA\\SWEEPER2.EXE D:\\MEDIA\\*.* n");
  EXPECT_EQ(launchlist::RemoverCommandLine(L"D:\\My Setup\\"),
            L"\"D:\\My Setup\\SWEEPER2.EXE\" \"D:\\My Setup\\*.*\" n");
  EXPECT_EQ(launchlist::QuotedIfBlank(L"D:\\a\tb"), L"\"D:\\a\tb\"");
  EXPECT_EQ(launchlist::QuotedIfBlank(L"D:\\ab"), L"D:\\ab");
}

// Decoded maintenance values: the /P: prefix in any case is dropped, two characters kept.
TEST(LauncherMaintenanceDrive, FromDecodedValue) {
  EXPECT_EQ(launchlist::DriveFromDecoded(L"/P:E:\\DATA"), L"E:\\");
  EXPECT_EQ(launchlist::DriveFromDecoded(L"/p:d:\\"), L"d:\\");
  EXPECT_EQ(launchlist::DriveFromDecoded(L"F:"), L"F:\\");
  EXPECT_EQ(launchlist::DriveFromDecoded(L"F"), L"F\\");
  EXPECT_EQ(launchlist::DriveFromDecoded(L""), L"\\");
  EXPECT_EQ(launchlist::DriveFromDecoded(L"/P:"), L"\\");
}

// Ordinal comparison with "10"; an absent code fails only when the setup engine ran.
TEST(LauncherResults, Judgement) {
  struct Case {
    std::wstring code;
    bool ran;
    bool failed;
  } cases[] = {
      {L"00", true, false}, {L"01", true, false}, {L"09", true, false}, {L"10", true, true},
      {L"99", true, true},  {L"1", true, false},  {L"100", true, true}, {L" 09 ", true, false},
      {L"A", true, true},   {L"-5", true, false}, {L"", true, true},    {L"  ", true, true},
      {L"", false, false},  {L"10", false, true}, {L"\x00ff", true, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(launchlist::StepFailed(c.code, c.ran), c.failed) << testing::PrintToString(c.code) << c.ran;
}

}  // namespace
