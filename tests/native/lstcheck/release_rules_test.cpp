// Rules about a medium as a whole release: every setup folder of each edition is run again by the
// maintenance install, the backup list leaves the install record alone, and a roll-out medium
// starts no program that could wait for a person.
#include <gtest/gtest.h>

#include "tests/native/lstcheck/test_support.h"
#include "tools/lstcheck/lstcheck.h"

namespace {

using lstcheck_test::Expected;
using lstcheck_test::W;

std::vector<Expected> CheckMedium(const std::filesystem::path& medium) {
  lstcheck::FileOptions files;
  files.enabled = true;
  files.medium = medium;
  files.programFiles = false;
  lstcheck::Findings findings;
  lstcheck::CheckMedium(files, findings);
  return lstcheck_test::Reduce(findings);
}

// Two setup folders as the sample has them: the body, and the prefectural module that appends to
// a file the body copies.
void WriteFolders(const lstcheck_test::ScratchDir& dir) {
  dir.WriteList("SETUP/Stagehand.lst", "[SETUP]\nVER=5.21\n[COMMANDS]\nCopy=$DP\\CODES.DAT,$I\\CODES.DAT\n"
                                        "Ini=1,Drive,/P:$ID\\\n");
  dir.WriteList("PREF/Stagehand.lst", "[SETUP]\nVER=5.21\n[COMMANDS]\nCopyA=$DP\\PREFCODE.DAT,$I\\CODES.DAT\n"
                                       "Ini=7,Drive,/P:$ID\\\n");
  dir.WriteList("TOOLS/Stagehand.lst", "[SETUP]\nVER=5.21\n[COMMANDS]\nCopy=$DP\\T.DAT,$I\\T.DAT\n");
}

// A folder that the new install runs (either edition) and no maintenance entry runs is flagged at
// its first new-install entry; so is a maintenance entry of a one-edition folder that is required
// (the other edition's PCs would fail). A medium without maintenance of its folders is not judged.
TEST(LstcheckRelease, MaintenanceRunsEveryFolderOfEachEdition) {
  const std::string head = "[INIT]\nLOG=R.INI\nMENTE=Y\n";  // lines 1-3
  const struct {
    const char* name;
    std::string list;
    std::vector<Expected> expected;
  } cases[] = {
      {"the 5.20 sample: the prefectural folder has no maintenance entry",
       head + "[COMMAND1]\nEXEC=SETUP\\STAGEHAND.EXE 1 Drive 1\n[COMMAND2]\nEXEC=SETUP\\STAGEHAND.EXE 1 Drive 1\n"
              "[COMMAND3]\nEXEC=PREF\\STAGEHAND.EXE 7 Drive 0\n",
       {{9, "maintenance-misses-folder", W}}},
      {"both editions kept on maintenance",
       head + "[COMMAND1]\nEXEC=SETUP\\STAGEHAND.EXE 1 Drive 1\n[COMMAND2]\nEXEC=SETUP\\STAGEHAND.EXE 1 Drive 1\n"
              "EXEC=pref\\stagehand.exe 7 Drive 0\n[COMMAND3]\nEXEC=PREF\\STAGEHAND.EXE 7 Drive 0\n",
       {}},
      {"a body folder of both editions left out of maintenance",
       head + "[COMMAND1]\nEXEC=SETUP\\STAGEHAND.EXE 1 Drive 1\nEXEC=TOOLS\\STAGEHAND.EXE 2 Drive 1\n"
              "[COMMAND2]\nEXEC=SETUP\\STAGEHAND.EXE 1 Drive 1\n",
       {{6, "maintenance-misses-folder", W}}},
      {"the prefectural folder required on maintenance",
       head + "[COMMAND1]\nEXEC=SETUP\\STAGEHAND.EXE 1 Drive 1\n[COMMAND2]\nEXEC=SETUP\\STAGEHAND.EXE 1 Drive 1\n"
              "EXEC=PREF\\STAGEHAND.EXE 7 Drive 1\n[COMMAND3]\nEXEC=PREF\\STAGEHAND.EXE 7 Drive 0\n",
       {{8, "edition-maintenance-required", W}}},
      {"START=1 offers no maintenance install",
       "[INIT]\nLOG=R.INI\nSTART=1\n[COMMAND1]\nEXEC=SETUP\\STAGEHAND.EXE 1 Drive 1\n[COMMAND2]\n"
       "EXEC=SETUP\\STAGEHAND.EXE 1 Drive 1\n[COMMAND3]\nEXEC=PREF\\STAGEHAND.EXE 7 Drive 0\n",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lstcheck_test::ScratchDir dir;
    WriteFolders(dir);
    dir.WriteList("Doorman.lst", c.list);
    const auto got = CheckMedium(dir.path());
    EXPECT_EQ(got, c.expected) << lstcheck_test::Describe(got);
  }
}

// The finding names the folder and the entry to add, in both languages.
TEST(LstcheckRelease, MissingMaintenanceEntryIsNamed) {
  lstcheck_test::ScratchDir dir;
  WriteFolders(dir);
  dir.WriteList("Doorman.lst", "[INIT]\nLOG=R.INI\nMENTE=Y\n[COMMAND1]\nEXEC=SETUP\\STAGEHAND.EXE 1 Drive 1\n"
                               "[COMMAND2]\nEXEC=SETUP\\STAGEHAND.EXE 1 Drive 1\n[COMMAND3]\n"
                               "EXEC=PREF\\STAGEHAND.EXE 7 Drive 0\n");
  std::string out, err;
  EXPECT_EQ(lstcheck::RunCommandLine({"--lang", "ja", "--no-program-files", "--medium", dir.path().string()}, out, err),
            1);
  EXPECT_NE(out.find("Doorman.lst:9: 警告: セットアップフォルダ \"PREF\\\" は新規インストールでは実行されますが"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("[COMMAND2] に \"EXEC=PREF\\STAGEHAND.EXE <N> <key> 0\" を加えてください"), std::string::npos)
      << out;
}

// Version.dat lies in the install folder; an entry without a folder part that its name matches
// takes it, in any letter case.
TEST(LstcheckRelease, BackupLeavesTheInstallRecord) {
  const struct {
    const char* entry;
    bool flagged;
  } cases[] = {
      {"*.DAT", true},   {"*.*", true},        {"*", true},           {"version.dat", true},
      {"V*.D?T", true},  {".\\*.dat", true},   {"CODES.DAT", false},  {"*.CFG", false},
      {"DATA\\*.DAT", false}, {"VERSION.DAT.BAK", false}, {"?.DAT", false},
      {"**V*s*.*t", true},    {"*.*.*", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    lstcheck_test::ScratchDir dir;
    const auto path = dir.WriteList("Stagehand.lst", std::string("[SETUP]\nBACKUPNAME=VNBK\nBACKUP=") + c.entry + "\n");
    lstcheck::Findings findings;
    lstcheck::CheckListFile(path, lstcheck::ListKind::kSetupList, {}, findings, nullptr);
    const std::vector<Expected> expected =
        c.flagged ? std::vector<Expected>{{3, "backup-install-record", W}} : std::vector<Expected>{};
    EXPECT_EQ(lstcheck_test::Reduce(findings), expected) << lstcheck_test::Describe(lstcheck_test::Reduce(findings));
  }
}

// A roll-out medium (deploy\install.cmd on it) is run unattended: every EXEC= program other than
// the setup engine is named, since the run waits for it. The same lists without the wrapper are
// not judged so.
TEST(LstcheckRelease, RolloutMediumNamesOtherPrograms) {
  for (const bool rollout : {false, true}) {
    SCOPED_TRACE(rollout ? "roll-out medium" : "CD only");
    lstcheck_test::ScratchDir dir;
    WriteFolders(dir);
    dir.WriteList("Doorman.lst", "[INIT]\nLOG=R.INI\n[COMMAND1]\nEXEC=SETUP\\STAGEHAND.EXE 1 Drive 1\n"
                                 "EXEC=TOOLS\\CONV.EXE /Q\n[COMMAND2]\nEXEC=SETUP\\STAGEHAND.EXE 1 Drive 1\n"
                                 "EXEC=TOOLS\\CONV.EXE /Q\n");
    if (rollout) dir.WriteBytes("deploy/install.cmd", "@echo off\r\n");
    const std::vector<Expected> expected =
        rollout ? std::vector<Expected>{{5, "exec-not-silent", W}, {8, "exec-not-silent", W}} : std::vector<Expected>{};
    EXPECT_EQ(CheckMedium(dir.path()), expected) << lstcheck_test::Describe(CheckMedium(dir.path()));
  }
}

// The usage names every form of the command line, --write-manifest included, in both languages.
TEST(LstcheckRelease, HelpNamesTheManifest) {
  for (const char* lang : {"en", "ja"}) {
    SCOPED_TRACE(lang);
    std::string out, err;
    EXPECT_EQ(lstcheck::RunCommandLine({"--help", "--lang", lang}, out, err), 0);
    EXPECT_NE(out.find("lstcheck --write-manifest "), std::string::npos) << out;
    EXPECT_NE(out.find("  --write-manifest "), std::string::npos) << out;
  }
}

}  // namespace
