// The medium check: the files the lists name are looked for on the medium, with names compared
// as Windows compares them; the sample medium passes.
#include <gtest/gtest.h>

#include "tests/native/lstcheck/test_support.h"
#include "tools/lstcheck/encoding.h"
#include "tools/lstcheck/lstcheck.h"
#include "tools/lstcheck/medium_files.h"

namespace {

using lstcheck_test::E;
using lstcheck_test::Expected;

lstcheck::Findings CheckMedium(const std::filesystem::path& medium, bool programFiles) {
  lstcheck::FileOptions files;
  files.enabled = true;
  files.medium = medium;
  files.programFiles = programFiles;
  lstcheck::Findings findings;
  lstcheck::CheckMedium(files, findings);
  return findings;
}

// Setup programs and other programs relative to the medium root, the setup list beside each setup
// program, plain-form Copy and CopyA sources relative to the setup list's own folder.
TEST(LstcheckMedium, MissingFilesAreFound) {
  lstcheck_test::ScratchDir dir;
  dir.WriteList("doorman.LST",
                "[INIT]\nLOG=R.INI\n[COMMAND1]\n"
                "EXEC=setup\\STAGEHAND.EXE 1 Drive 1\n"  // 4: present, name case differs
                "EXEC=TOOLS\\CONV.EXE /Q\n"             // 5: missing program
                "EXEC=GONE\\STAGEHAND.EXE 1 Drive 1\n"  // 6: missing folder
                "EXEC=EMPTY\\STAGEHAND.EXE 1 Drive 1\n"  // 7: no Stagehand.lst beside it
                "[COMMAND2]\nEXEC=SETUP\\STAGEHAND.EXE 1 Drive 1\n");
  dir.WriteBytes("SETUP/Stagehand.exe", "MZ");
  dir.WriteBytes("EMPTY/STAGEHAND.EXE", "MZ");
  dir.WriteBytes("SETUP/README.TXT", "x");
  dir.WriteBytes("SETUP/DATA/LOCAL.CFG", "x");
  dir.WriteList("SETUP/Stagehand.lst",
                "[COMMANDS]\n"
                "Copy=README.TXT\n"            // 2: present
                "Copy=sub\\readme.txt\n"       // 3: plain Copy takes the file-name part only
                "Copy=GONE.TXT\n"              // 4: missing
                "CopyA=DATA\\LOCAL.CFG,X.CFG\n"  // 5: CopyA keeps the folder part
                "CopyA=LOCAL.CFG,X.CFG\n"      // 6: missing
                "Copy=$DP\\GONE.TXT,$I\\GONE.TXT\n"  // 7: macro form: not looked for
                "Copy=TOOL.EXE\n");            // 8: a program file
  const auto findings = CheckMedium(dir.path(), true);
  std::vector<Expected> doorman, setup;
  for (const auto& f : findings) {
    (f.file.ends_with("doorman.LST") ? doorman : setup).push_back({f.line, f.code, f.severity});
  }
  EXPECT_EQ(doorman, (std::vector<Expected>{{5, "missing-file", E}, {6, "missing-file", E}, {7, "missing-setup-list", E}}))
      << lstcheck_test::Describe(doorman);
  EXPECT_EQ(setup, (std::vector<Expected>{{4, "missing-file", E}, {6, "missing-file", E}, {8, "missing-file", E}}))
      << lstcheck_test::Describe(setup);  // SETUP\Stagehand.lst is checked once for two entries

  // Without program files the .EXE names are not looked for; the rest still is.
  std::vector<Expected> rest;
  for (const auto& f : CheckMedium(dir.path(), false)) rest.push_back({f.line, f.code, f.severity});
  EXPECT_EQ(rest, (std::vector<Expected>{{7, "missing-setup-list", E}, {4, "missing-file", E}, {6, "missing-file", E}}))
      << lstcheck_test::Describe(rest);
}

// The program path of an entry that is no setup entry ends at the first blank or tab, or is written
// in double quotes when it holds a blank: the path is looked for as the launcher reads it.
TEST(LstcheckMedium, ProgramPathsAreTakenAsTheLauncherTakesThem) {
  lstcheck_test::ScratchDir dir;
  dir.WriteBytes("PREF TOOLS/CONV.EXE", "MZ");
  dir.WriteBytes("TOOLS/CONV.EXE", "MZ");
  dir.WriteList("Doorman.lst",
                "[INIT]\n[COMMAND1]\n"
                "EXEC=\"PREF TOOLS\\CONV.EXE\" /q\n"  // 3: present
                "EXEC=\"pref tools\\conv.exe\"\n"     // 4: present, name case differs
                "EXEC=TOOLS\\CONV.EXE\t/q\n"           // 5: a tab ends the path
                "EXEC=\"PREF TOOLS\\GONE.EXE\" /q\n"  // 6: missing
                "EXEC=PREF TOOLS\\CONV.EXE /q\n");     // 7: without quotes the path is "PREF"
  const auto findings = CheckMedium(dir.path(), true);
  EXPECT_EQ(lstcheck_test::Reduce(findings), (std::vector<Expected>{{6, "missing-file", E}, {7, "missing-file", E}}))
      << lstcheck_test::Describe(lstcheck_test::Reduce(findings));
  ASSERT_EQ(findings.size(), 2u);
  EXPECT_EQ(findings[0].message, L"program \"PREF TOOLS\\GONE.EXE\" is not on the medium");
  EXPECT_EQ(findings[0].messageJa, L"プログラム \"PREF TOOLS\\GONE.EXE\" が媒体にありません");
  EXPECT_EQ(findings[1].message, L"program \"PREF\" is not on the medium");
}

// Where a list path leads from a folder some levels below the medium root.
TEST(LstcheckMedium, PlaceOfAPath) {
  using lstcheck::PathPlace;
  const struct {
    const wchar_t* path;
    std::size_t depth;
    PathPlace expected;
  } cases[] = {
      {L"SETUP\\STAGEHAND.EXE", 0, PathPlace::kInside},
      {L"SETUP\\..\\PREF\\STAGEHAND.EXE", 0, PathPlace::kInside},
      {L".\\SETUP\\.\\X.EXE", 0, PathPlace::kInside},
      {L"..\\SETUP\\STAGEHAND.EXE", 0, PathPlace::kClimbsOut},
      {L"..\\COMMON\\X.CFG", 1, PathPlace::kInside},
      {L"..\\..\\X.CFG", 1, PathPlace::kClimbsOut},
      {L"SETUP\\..\\..\\SETUP\\X.EXE", 0, PathPlace::kClimbsOut},
      {L"SETUP/../../X.EXE", 0, PathPlace::kClimbsOut},
      {L"SETUP\\\\..\\X.EXE", 0, PathPlace::kInside},
      {L"C:\\TOOLS\\X.EXE", 0, PathPlace::kAbsolute},
      {L"C:X.EXE", 0, PathPlace::kAbsolute},
      {L"\\TOOLS\\X.EXE", 0, PathPlace::kAbsolute},
      {L"\\\\SERVER\\SHARE\\X.EXE", 0, PathPlace::kAbsolute},
      {L"/TOOLS/X.EXE", 0, PathPlace::kAbsolute},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(lstcheck::ToUtf8(c.path));
    EXPECT_EQ(lstcheck::PlaceOnMedium(c.path, c.depth), c.expected);
  }
}

// A program path that climbs above the medium root is reported and never looked for: neither the
// program nor a setup list beside it outside the medium is read. Copy sources may climb within
// the medium but not above it.
TEST(LstcheckMedium, NothingOutsideTheMediumIsRead) {
  lstcheck_test::ScratchDir dir;
  // Beside the medium: a setup program with a broken list, and a file a source could reach.
  dir.WriteBytes("SETUP/STAGEHAND.EXE", "MZ");
  dir.WriteList("SETUP/Stagehand.lst", "[SETUP]\nVER = 1\n");
  dir.WriteBytes("OUTSIDE.CFG", "x");
  dir.WriteBytes("medium/SETUP/STAGEHAND.EXE", "MZ");
  dir.WriteBytes("medium/COMMON/SHARED.CFG", "x");
  dir.WriteList("medium/Doorman.lst",
                "[INIT]\nLOG=R.INI\n[COMMAND1]\n"
                "EXEC=..\\SETUP\\STAGEHAND.EXE 1 Drive 1\n"  // 4: above the root
                "EXEC=SETUP\\STAGEHAND.EXE 1 Drive 1\n"        // 5: the medium's own
                "EXEC=..\\medium\\SETUP\\STAGEHAND.EXE\n");  // 6: out and back in: still above the root
  const std::string setupList =
      dir.WriteList("medium/SETUP/Stagehand.lst",
                    "[COMMANDS]\n"
                    "CopyA=..\\..\\OUTSIDE.CFG,X.CFG\n"               // 2: above the root
                    "CopyA=..\\COMMON\\SHARED.CFG,X.CFG\n"            // 3: within the medium
                    "CopyA=..\\..\\medium\\COMMON\\SHARED.CFG,X.CFG\n")  // 4: above the root
          .string();
  const auto findings = CheckMedium(dir.path() / "medium", true);
  std::vector<Expected> doorman, setup;
  for (const auto& f : findings) {
    ASSERT_TRUE(f.file.starts_with((dir.path() / "medium").string())) << lstcheck::FormatText(f);
    (f.file.ends_with("Doorman.lst") ? doorman : setup).push_back({f.line, f.code, f.severity});
  }
  EXPECT_EQ(doorman, (std::vector<Expected>{{4, "outside-medium", E}, {6, "outside-medium", E}}))
      << lstcheck_test::Describe(doorman);
  EXPECT_EQ(setup, (std::vector<Expected>{{2, "outside-medium", E}, {4, "outside-medium", E}}))
      << lstcheck_test::Describe(setup);

  // The same for the setup list given by name, with the medium spelled another way.
  std::string out, err;
  EXPECT_EQ(lstcheck::RunCommandLine({"--lang", "en", "--medium", (dir.path() / "x" / ".." / "medium").string(), setupList},
                                     out, err),
            2);
  EXPECT_EQ(out, setupList + ":2: error: CopyA source \"..\\..\\OUTSIDE.CFG\" climbs above the medium root with \"..\": "
                             "nothing outside the medium is looked for [outside-medium]\n" +
                     setupList + ":4: error: CopyA source \"..\\..\\medium\\COMMON\\SHARED.CFG\" climbs above the "
                                 "medium root with \"..\": nothing outside the medium is looked for [outside-medium]\n");
}

const std::filesystem::path kSample = std::filesystem::path(VARNEL_SOURCE_DIR) / "samples" / "medium";

// The sample medium as kept in the repository: clean once its programs are left out, and without
// that flag exactly its setup programs are missing (SETUP\ and PREF\ for the new and the
// maintenance install).
TEST(LstcheckMedium, SampleMediumIsClean) {
  EXPECT_EQ(lstcheck_test::Reduce(CheckMedium(kSample, false)), std::vector<Expected>{})
      << lstcheck_test::Describe(lstcheck_test::Reduce(CheckMedium(kSample, false)));
  std::vector<std::string> missing;
  for (const auto& f : CheckMedium(kSample, true)) missing.push_back(lstcheck::FormatText(f));
  ASSERT_EQ(missing.size(), 4u);
  EXPECT_NE(missing[0].find("Doorman.lst:19: error: setup program \"SETUP\\STAGEHAND.EXE\""), std::string::npos)
      << missing[0];
  EXPECT_NE(missing[1].find("Doorman.lst:23: error: setup program \"SETUP\\STAGEHAND.EXE\""), std::string::npos)
      << missing[1];
  EXPECT_NE(missing[2].find("Doorman.lst:27: error: setup program \"PREF\\STAGEHAND.EXE\""), std::string::npos)
      << missing[2];
  EXPECT_NE(missing[3].find("Doorman.lst:31: error: setup program \"PREF\\STAGEHAND.EXE\""), std::string::npos)
      << missing[3];
}

// A copy of the sample medium with its programs placed, as the build lays it out: clean with every
// file looked for.
TEST(LstcheckMedium, SampleMediumWithProgramsIsClean) {
  lstcheck_test::ScratchDir dir;
  std::filesystem::copy(kSample, dir.path(), std::filesystem::copy_options::recursive);
  for (const char* program : {"DOORMAN.EXE", "SWEEPER2.EXE", "SETUP/STAGEHAND.EXE", "SETUP/UNLHA32.DLL",
                              "SETUP/VMENU.EXE", "SETUP/POSTINST.EXE", "PREF/STAGEHAND.EXE", "PREF/UNLHA32.DLL"})
    dir.WriteBytes(program, "MZ");
  std::string out, err;
  EXPECT_EQ(lstcheck::RunCommandLine({"--medium", dir.path().string()}, out, err), 0) << out << err;
  EXPECT_EQ(out, "");
}

}  // namespace
