// Broken lists and what the checker finds in them: one row per kind of finding, with the line
// numbers the programs would skip or read differently.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>

#include "tests/native/lstcheck/test_support.h"
#include "tools/lstcheck/encoding.h"
#include "tools/lstcheck/lstcheck.h"

namespace {

using lstcheck_test::E;
using lstcheck_test::Expected;
using lstcheck_test::W;

std::string Repeat(const std::string& line, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += line + "\n";
  return s;
}

struct Case {
  const char* name;
  const char* file;  // Stagehand.lst or Doorman.lst
  std::string text;  // UTF-8 here; written as CP932 with CR LF
  std::vector<Expected> expected;
};

// Each row: a small list, and exactly the findings expected in it (no more, no fewer).
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      // Blanks before "=" make no key or command; a blank after it stays in the value.
      {"blanks around equals", "Stagehand.lst",
       "[SETUP]\nVER = 5.20\nTITLE =Varnel\nHOLDER= VARNEL\\\n[COMMANDS]\nCopy =README.TXT\nCopy= README.TXT\n"
       "DiskSpace =100\n",
       {{2, "blank-before-equals", E}, {3, "blank-before-equals", E}, {4, "blank-after-equals", W},
        {6, "blank-before-equals", E}, {7, "blank-after-equals", W}, {8, "blank-before-equals", E}}},
      {"unknown keys and commands", "Stagehand.lst",
       "[SETUP]\nVERSION=5\nタイトル=x\n[PYXE]\nRUNTIMES=Y\n[COMMANDS]\nCopyFile=README.TXT\nSearch=Holder\n",
       {{2, "unknown-key", E}, {3, "unknown-key", E}, {5, "unknown-key", E}, {7, "unknown-command", E}}},
      {"keys in the wrong section", "Stagehand.lst",
       "[SETUP]\nRUNTIME=Y\n[PYXE]\nBACKUP=*.DAT\n[COMMANDS]\nTITLE=x\n[setup] product part\nCopy=README.TXT\n",
       {{2, "wrong-section", E, L"\"RUNTIME=\" is a key of [PYXE]; in [SETUP] it is ignored"},
        {4, "wrong-section", E, L"\"BACKUP=\" is a key of [SETUP]; in [PYXE] it is ignored"},
        {6, "wrong-section", E, L"\"TITLE=\" is a key of [SETUP]; in [COMMANDS] it is an unknown command"},
        {8, "wrong-section", E, L"command \"Copy\" outside [COMMANDS]: ignored in [SETUP]"}}},
      {"keys before any section", "Stagehand.lst", "; product list\nVER=5.20\nTITLE=x\n[SETUP]\nVER=5.20\n",
       {{2, "before-section", E}, {3, "before-section", E}}},
      // Lines without "=" are skipped; a bracketed line that is no header keeps the section.
      {"lines without equals", "Stagehand.lst", "[SETUP]\nTITLE Varnel\n[COMMANDS]\nCopy README.TXT\nsee below\n[MEXPATH]\n",
       {{2, "no-equals", E, L"no \"=\" in \"TITLE Varnel\""}, {4, "no-equals", E, L"no \"=\" in \"Copy README.TXT\""},
        {5, "no-equals", W, L"text without \"=\""}, {6, "not-a-header", W, L"\"[MEXPATH]\" is no section header: the lines below still belong to [COMMANDS]"}}},
      {"352nd command", "Stagehand.lst", "[COMMANDS]\n" + Repeat("Delete=OLD.DAT", 352),
       {{353, "over-capacity", E, L"[COMMANDS] holds 351 entries"}}},
      {"31st BACKUP=", "Stagehand.lst", "[SETUP]\n" + Repeat("BACKUP=CODES.DAT", 31), {{32, "over-capacity", E}}},
      {"101st PRJCPY= and 31st DELSHORTCUT=", "Stagehand.lst",
       "[PYXE]\n" + Repeat("PRJCPY=$DP\\A.PRJ,$I\\A.PRJ", 101) + Repeat("DELSHORTCUT=Old", 31),
       {{102, "over-capacity", E, L"more than 100 PRJCPY= entries"},
        {133, "over-capacity", E, L"more than 30 DELSHORTCUT= entries"}}},
      // Entries after an empty one are never processed.
      {"empty PRJCPY= ends the list", "Stagehand.lst",
       "[PYXE]\nPRJCPY=$DP\\A.PRJ,$I\\A.PRJ\nPRJCPY=\nPRJCPY=$DP\\B.PRJ,$I\\B.PRJ\nDELSHORTCUT=\nDELSHORTCUT=Old\n"
       "PRJCPY=$DP\\C.PRJ\n",
       {{4, "after-empty-entry", E}, {6, "after-empty-entry", E}, {7, "after-empty-entry", E}}},
      {"commas the commands need", "Stagehand.lst",
       "[COMMANDS]\nCopy=$DP\\README.TXT\nCopy=README.TXT\nCopyA=LOCAL.CFG\nVmnu=$DP\\VMENU.EXE\nIni=1,Drive\n"
       "DelIni=1\nIni=1,Drive,/P:$ID\\\nCopy=$DP\\A.DAT,$I\\A.DAT\nCopyA=LOCAL.CFG,VARNEL.CFG\nDelIni=1,2\n"
       "[PYXE]\nPRJCPY=$DP\\A.PRJ\n",
       {{2, "missing-comma", E}, {4, "missing-comma", E}, {5, "missing-comma", E}, {6, "missing-comma", E},
        {7, "missing-comma", E}, {13, "missing-comma", E}}},
      // "$" that starts no macro stays; "$CH" is not expanded in commands; "$M" needs [PYXE].
      {"macros", "Stagehand.lst",
       "[COMMANDS]\nCopy=$DP\\COST$.DAT,$I\\COST$.DAT\nCopy=$CH\\X.DAT,$I\\X.DAT\nCopy=$M\\X.DAT,$I\\X.DAT\n"
       "Copy=$dp\\X.DAT,$ts\\X.DAT\nPause=$5 per seat\n",
       {{2, "unknown-macro", W}, {3, "macro-not-expanded", E, L"$CH is not expanded in command entries"},
        {4, "macro-without-pyxe", E}, {6, "unknown-macro", W}}},
      {"macros of the runtime section", "Stagehand.lst",
       "[COMMANDS]\nCopy=$M\\X.DAT,$I\\X.DAT\n[PYXE]\nPRJCPY=$DP\\A.PRJ,$TS\\A.PRJ\nEXECPYXE=$M\\REG.EXE $KL\n",
       {{4, "macro-not-expanded", E}, {5, "macro-not-expanded", E}}},
      {"check values that do nothing", "Stagehand.lst",
       "[COMMANDS]\nDiskSpace=20MB\nDiskSpace=5000000000\nDiskSpace=2147483647\nDiskSpace=-2147483648\n"
       "DiskSpace=2147483648\nSearch=Folder\nSearch=all\nHolderCheck=YES\nHolderCheck=n\nHolderCheck=y\n"
       "FileCheckY=$I\\VMENU.EXE\nFileCheckN=VNLOCK.DAT,$5 が必要です\nDiskSpace=\n",
       {{2, "bad-diskspace", E}, {3, "bad-diskspace", E}, {5, "negative-diskspace", E}, {6, "bad-diskspace", E},
        {7, "bad-search", E}, {9, "bad-holdercheck", E}, {12, "macro-in-check", E}, {14, "bad-diskspace", E}}},
      // A negative amount is a valid number that no drive's free space is below: the check always passes.
      {"negative DiskSpace", "Stagehand.lst",
       "[COMMANDS]\nDiskSpace=-1\nDiskSpace=-20480\nDiskSpace=0\nDiskSpace=-0\nDiskSpace=+20480\nDiskSpace=20480\n",
       {{2, "negative-diskspace", E}, {3, "negative-diskspace", E}}},
      // Exec makes current the text up to the last "\" or ":" of the whole command line: one in the
      // arguments, or a path macro there, moves that folder into the arguments and the command fails.
      {"Exec arguments that hold a folder mark", "Stagehand.lst",
       "[COMMANDS]\nExec=POSTINST.EXE\nExec=POSTINST.EXE /Q\nExec=$DP\\TOOL.EXE /Q\nExec=TOOL.EXE C:\\DATA\n"
       "Exec=TOOL.EXE /P:1\nExec=$DP\\TOOL.EXE $I\\VARNEL.CFG\nExec=\"$DP\\MY TOOL.EXE\" /Q\n"
       "Exec=\"$DP\\MY TOOL.EXE\" $ts\nexec=TOOL.EXE \\\\SV\\SHARE\nExec=TOOL.EXE $CH\n",
       {{5, "exec-folder-in-arguments", E}, {6, "exec-folder-in-arguments", E}, {7, "exec-folder-in-arguments", E},
        {9, "exec-folder-in-arguments", E}, {10, "exec-folder-in-arguments", E}, {11, "macro-not-expanded", E}}},
      {"launcher values that match nothing", "Doorman.lst",
       "[INIT]\nSTART=3\nSTART= 1\nMENTE=YES\nDEL=N\nMENTE=y\nDEL= Y\nLOG=R.INI\nSTART=2\n",
       {{2, "value-matches-nothing", E}, {3, "value-matches-nothing", E}, {4, "value-matches-nothing", E},
        {7, "value-matches-nothing", E}}},
      {"launcher sections", "Doorman.lst",
       "TITLE=x\nEXEC=TOOLS\\A.EXE\n[INIT]\nTITLE =y\nFOO=1\nEXEC=TOOLS\\B.EXE\nLOG=R.INI\n[COMMAND1]\nPG=X.EXE\n"
       "EXEC =SETUP\\STAGEHAND.EXE\nRUN=1\n[INIT]\nTITLE=z\n[COMMAND10]\nEXEC=TOOLS\\C.EXE\n",  // [COMMAND10] is no header
       {{1, "before-section", E}, {2, "exec-before-section", E}, {4, "blank-before-equals", E},
        {5, "unknown-key", E}, {6, "wrong-section", E}, {9, "wrong-section", E}, {10, "blank-before-equals", E},
        {11, "unknown-key", E}, {13, "init-not-read", E}, {14, "not-a-header", W}, {15, "wrong-section", E}}},
      // Program paths are read from the medium root: an absolute one or one that climbs above the
      // root with ".." is reported; ".." that stays on the medium is not.
      {"program paths outside the medium", "Doorman.lst",
       "[INIT]\nLOG=R.INI\n[COMMAND1]\nEXEC=..\\SETUP\\STAGEHAND.EXE 1 Drive 1\nEXEC=C:\\TOOLS\\CONV.EXE\n"
       "EXEC=\\TOOLS\\CONV.EXE /q\nEXEC=\\\\SERVER\\SHARE\\CONV.EXE\nEXEC=TOOLS\\..\\..\\CONV.EXE\n"
       "EXEC=SETUP\\..\\PREF\\STAGEHAND.EXE 7 Drive 0\nEXEC=\"..\\MY TOOLS\\CONV.EXE\" /q\nEXEC=D:STAGEHAND.EXE\n",
       {{4, "outside-medium", E}, {5, "outside-medium", E}, {6, "outside-medium", E}, {7, "outside-medium", E},
        {8, "outside-medium", E}, {10, "outside-medium", E}, {11, "outside-medium", E}}},
      // A program path in double quotes as the launcher reads it; without its closing quote the
      // launcher passes the value on as written and the start fails.
      {"quoted program paths", "Doorman.lst",
       "[INIT]\n[COMMAND1]\nEXEC=\"PREF TOOLS\\CONV.EXE\" /q\nEXEC=\"PREF TOOLS\\CONV.EXE /q\nEXEC=\"\"\n",
       {{4, "unclosed-quote", E}}},
      {"setup entries without a result file or maintenance fields", "Doorman.lst",
       "[INIT]\nMENTE=Y\n[COMMAND1]\nEXEC=SETUP\\STAGEHAND.EXE\n[COMMAND2]\nEXEC=SETUP\\STAGEHAND.EXE 1\n"
       "EXEC=SETUP\\STAGEHAND.EXE 1 Drive 1\n",
       {{4, "no-log", E}, {6, "setup-entry-fields", E, L"no drive is found and the entry is skipped"}}},
  };
  return cases;
}

TEST(LstcheckFindings, EachBrokenListGivesItsFindings) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    lstcheck_test::ScratchDir dir;
    const auto path = dir.WriteList(c.file, c.text);
    lstcheck::Findings findings;
    lstcheck::CheckListFile(path, lstcheck::KindOfName(path), {}, findings, nullptr);
    std::vector<Expected> expected = c.expected;
    std::sort(expected.begin(), expected.end());
    const auto got = lstcheck_test::Reduce(findings);
    EXPECT_EQ(got, expected) << "got:\n" << lstcheck_test::Describe(got) << "expected:\n" << lstcheck_test::Describe(expected);
    // Several texts share a code: the row's text says which one the line must give.
    std::stable_sort(findings.begin(), findings.end(), [](const auto& a, const auto& b) {
      return std::tie(a.line, a.code, a.severity) < std::tie(b.line, b.code, b.severity);
    });
    for (std::size_t i = 0; i < expected.size() && i < findings.size(); ++i) {
      if (expected[i].text == nullptr) continue;
      EXPECT_NE(findings[i].message.find(expected[i].text), std::wstring::npos)
          << "line " << findings[i].line << ": " << lstcheck::ToUtf8(findings[i].message);
    }
  }
}

// What the line rules do to the file as a whole: a byte-order mark hides the first header, a
// Ctrl+Z ends the file, bytes that are not CP932 garble the text.
TEST(LstcheckFindings, FileLevelRules) {
  lstcheck_test::ScratchDir dir;
  struct Bytes {
    std::string text;
    std::vector<Expected> expected;
  } rows[] = {
      {"\xEF\xBB\xBF[SETUP]\r\nVER=5.20\r\n", {{1, "byte-order-mark", E}, {2, "before-section", E}}},
      {"[SETUP]\r\nVER=5.20\r\n\x1A\r\nTITLE=lost\r\n", {{3, "text-after-eof", W}}},
      {"[SETUP]\r\nVER=5.20\r\n\x1A\x1A\r\n", {}},
      {"[SETUP]\r\nTITLE=a\x81 b\r\n", {{2, "not-cp932", W}}},
      // A NUL byte: the line ends there for the programs, so "VER =" behind it does not count.
      {std::string("[SETUP]\r\nVER=5.20\0 VER = 6\r\nTITLE=x\r\n", 37), {{2, "nul-in-line", E}}},
      {std::string("[SETUP]\r\n\0VER=5\r\n", 17), {{2, "nul-in-line", E}}},
      // A line beyond the limit refuses the list; what follows it is not read.
      {"[SETUP]\r\nVER=1\r\nMESS=" + std::string(300 * 1024, 'm') + "\r\nVER = 2\r\n", {{3, "line-too-long", E}}},
      {"[SETUP]\r\nMESS=" + std::string(256 * 1024 - 5, 'm') + "\r\n", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const auto path = dir.WriteBytes("Stagehand.lst", row.text);
    lstcheck::Findings findings;
    lstcheck::CheckListFile(path, lstcheck::ListKind::kSetupList, {}, findings, nullptr);
    EXPECT_EQ(lstcheck_test::Reduce(findings), row.expected) << lstcheck_test::Describe(lstcheck_test::Reduce(findings));
  }
}

// Messages quote the line's text decoded from CP932.
TEST(LstcheckFindings, MessagesShowTheDecodedText) {
  lstcheck_test::ScratchDir dir;
  const auto path = dir.WriteList("Stagehand.lst", "[SETUP]\nタイトル=Varnel\n");
  lstcheck::Findings findings;
  lstcheck::CheckListFile(path, lstcheck::ListKind::kSetupList, {}, findings, nullptr);
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_NE(lstcheck::FormatText(findings[0]).find("\"タイトル=\""), std::string::npos) << lstcheck::FormatText(findings[0]);
}

int RunLstcheck(const std::vector<std::string>& args, std::string* out = nullptr) {
  std::string o, e;
  const int code = lstcheck::RunCommandLine(args, o, e);
  if (out != nullptr) *out = o;
  return code;
}

// Exit code 0 clean, 1 warnings only, 2 with an error, 3 for a usage error; the list is known by
// its name in any case, or by a flag.
TEST(LstcheckCommandLine, ExitCodes) {
  lstcheck_test::ScratchDir dir;
  const auto clean = dir.WriteList("a/STAGEHAND.LST", "[SETUP]\nVER=5.20\n[COMMANDS]\nCopy=README.TXT\n");
  const auto warning = dir.WriteList("b/stagehand.lst", "[SETUP]\nVER=5.20\n[MEXPATH]\n");
  const auto error = dir.WriteList("c/Doorman.lst", "[INIT]\nSTART=3\n");
  const auto other = dir.WriteList("d/launcher.txt", "[INIT]\nSTART=3\n");
  EXPECT_EQ(RunLstcheck({clean.string()}), 0);
  EXPECT_EQ(RunLstcheck({warning.string()}), 1);
  EXPECT_EQ(RunLstcheck({error.string()}), 2);
  EXPECT_EQ(RunLstcheck({clean.string(), warning.string(), error.string()}), 2);
  EXPECT_EQ(RunLstcheck({other.string()}), 3);
  EXPECT_EQ(RunLstcheck({"--doorman", other.string()}), 2);
  EXPECT_EQ(RunLstcheck({"--stagehand", other.string()}), 2);  // START= is no [INIT] here: before any section
  EXPECT_EQ(RunLstcheck({}), 3);
  EXPECT_EQ(RunLstcheck({"--bogus", clean.string()}), 3);
  EXPECT_EQ(RunLstcheck({(dir.path() / "missing" / "Stagehand.lst").string()}), 2);
}

// --json: one object per finding and line, fields in a fixed order, text escaped; the English
// message as before and the Japanese one after it, whatever the language of the text output.
TEST(LstcheckCommandLine, JsonLines) {
  lstcheck_test::ScratchDir dir;
  const auto path = dir.WriteList("Stagehand.lst", "[SETUP]\nVER = \"5\"\n[MEXPATH]\n");
  std::string out;
  EXPECT_EQ(RunLstcheck({"--json", path.string()}, &out), 2);
  std::istringstream lines(out);
  const std::regex shape(
      R"re(\{"file":"([^"\\]|\\.)*","line":[0-9]+,"severity":"(error|warning)","code":"[a-z0-9-]+","message":"([^"\\]|\\.)*","message_ja":"([^"\\]|\\.)*"\})re");
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(std::regex_match(line, shape)) << line;
    got.push_back(line);
  }
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], R"({"file":")" + path.string() +
                        R"(","line":2,"severity":"error","code":"blank-before-equals",)"
                        R"("message":"blank before \"=\": \"VER = \"5\"\" is no \"VER=\" line and is ignored",)"
                        R"("message_ja":"\"=\" の前に空白があるため、\"VER = \"5\"\" は \"VER=\" の行になりません。)"
                        R"(この行は無視されます"})");
  EXPECT_NE(got[1].find("\"line\":3,\"severity\":\"warning\",\"code\":\"not-a-header\""), std::string::npos);

  std::string japanese, english;
  EXPECT_EQ(RunLstcheck({"--lang", "ja", "--json", path.string()}, &japanese), 2);
  EXPECT_EQ(RunLstcheck({"--json", "--lang", "en", path.string()}, &english), 2);
  EXPECT_EQ(japanese, out);
  EXPECT_EQ(english, out);
}

}  // namespace
