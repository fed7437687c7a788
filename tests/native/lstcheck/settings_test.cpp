// lstcheck --settings: the product settings file as the setup engine writes it (values scrambled
// byte by byte, CP932), printed with each value decoded and each section's current entry.
#include <gtest/gtest.h>

#include "common/scrambler.h"
#include "tests/native/lstcheck/test_support.h"
#include "tools/lstcheck/lstcheck.h"

namespace {

std::string Line(const std::string& key, const std::string& valueBytes) {
  return key + "=" + scrambler::ShiftBytes(valueBytes, true) + "\r\n";
}

struct Outcome {
  int code;
  std::string out, err;
};

Outcome CheckCommand(std::vector<std::filesystem::path::string_type> args) {
  Outcome o;
  o.code = lstcheck::RunCommandLine(args, o.out, o.err);
  return o;
}

TEST(LstcheckSettings, PrintsDecodedValuesAndTheCurrentEntry) {
  lstcheck_test::ScratchDir dir;
  const std::string file =
      "; written by the setup engine\r\n[Button1]\r\n" + Line("20251231", "D:\\OLD\\") + Line("20260401", "C:\\VARNEL\\") +
      Line("Drive", "/P:C:\\") + "[Button7]\r\n" + Line("20260401", "E:\\") + "[button1]\r\n" +
      "  Note = " + scrambler::ShiftBytes("\x82\x60\x82\x61", true) + "\r\n" + "[Empty]\r\n";
  const auto path = dir.WriteBytes("VORNICK_SYS/Varnel.ini", file);

  const Outcome ja = CheckCommand({"--lang", "ja", "--settings", path.native()});
  EXPECT_EQ(ja.code, 0) << ja.err;
  EXPECT_EQ(ja.out, path.string() + "（値は復号して表示しています）\n"
                    "[Button1]\n"
                    "  20251231=D:\\OLD\\\n"
                    "  20260401=C:\\VARNEL\\\n"
                    "  Drive=/P:C:\\\n"
                    "  Note=ＡＢ\n"
                    "  現在のエントリ: Note（ドライブ ＡＢ）\n"
                    "[Button7]\n"
                    "  20260401=E:\\\n"
                    "  現在のエントリ: 20260401（ドライブ E:）\n"
                    "[Empty]\n");
  const Outcome en = CheckCommand({"--lang", "en", "--settings", path.native()});
  EXPECT_NE(en.out.find("  current entry: 20260401 (drive E:)\n"), std::string::npos) << en.out;
}

TEST(LstcheckSettings, UnreadableFileAndWrongUse) {
  lstcheck_test::ScratchDir dir;
  const Outcome missing = CheckCommand({"--lang", "en", "--settings", (dir.path() / "Varnel.ini").native()});
  EXPECT_EQ(missing.code, 3);
  EXPECT_NE(missing.err.find(": cannot be opened"), std::string::npos) << missing.err;
  EXPECT_EQ(missing.out, "");
  // The settings file is printed on its own, never together with a list check.
  const auto list = dir.WriteList("Stagehand.lst", "[SETUP]\nVER=5.20\n");
  const auto settings = dir.WriteBytes("Varnel.ini", "[Button1]\r\n");
  EXPECT_EQ(CheckCommand({"--settings", settings.native(), list.native()}).code, 3);
}

}  // namespace
