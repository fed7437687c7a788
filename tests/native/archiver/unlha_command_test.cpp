// The command-line parser of UNLHA32.DLL: quoted paths anywhere, unquoted ones as older callers
// send them.
#include <gtest/gtest.h>

#include "unlha_command.h"

namespace {

using Kind = unlha::Command::Kind;

struct ParseCase {
  const char* name;
  const char* line;
  Kind kind;
  const char* work;
  const char* archive;
  const char* folder;
  const char* entry;
};

// A quoted path is a path: a blank or a leading "-" inside the quotes never makes a switch or a
// second part; unquoted paths with blanks are still told apart by their ends.
TEST(UnlhaCommand, TakesQuotedAndUnquotedPaths) {
  const ParseCase cases[] = {
      {"all unquoted", "a -a1 -w\"C:\\TEMP\" C:\\TEMP\\BK.LZH D:\\Varnel\\ *.*", Kind::kAdd, "C:\\TEMP", "C:\\TEMP\\BK.LZH",
       "D:\\Varnel\\", "*.*"},
      {"quoted folder holding \" -w\"", "a -a1 -w\"C:\\TEMP\" \"C:\\Temp dir\\BK.LZH\" \"D:\\Sales -west\\\" *.*", Kind::kAdd,
       "C:\\TEMP", "C:\\Temp dir\\BK.LZH", "D:\\Sales -west\\", "*.*"},
      {"quoted archive holding \".lzh \"", "a -a1 -w\"C:\\TEMP\" \"C:\\x.lzh y\\BK.LZH\" D:\\V\\ a.txt", Kind::kAdd, "C:\\TEMP",
       "C:\\x.lzh y\\BK.LZH", "D:\\V\\", "a.txt"},
      {"quoted work folder with a blank", "a -a1 -w\"C:\\Temp dir\" C:\\T\\BK.LZH D:\\V\\ a.txt", Kind::kAdd, "C:\\Temp dir",
       "C:\\T\\BK.LZH", "D:\\V\\", "a.txt"},
      {"quoted entry beginning with -", "a -a1 -w\"C:\\T\" C:\\T\\BK.LZH D:\\V\\ \"-west data.dat\"", Kind::kAdd, "C:\\T",
       "C:\\T\\BK.LZH", "D:\\V\\", "-west data.dat"},
      {"quoted entry after a quoted folder", "a -a1 -w\"C:\\T\" \"C:\\T\\BK.LZH\" \"D:\\a b\\\" \"sub dir\\x y.txt\"", Kind::kAdd,
       "C:\\T", "C:\\T\\BK.LZH", "D:\\a b\\", "sub dir\\x y.txt"},
      {"unquoted blanks, older caller", "a -a1 -w\"C:\\T\" C:\\Temp dir\\BK.LZH D:\\My data\\ my file.txt", Kind::kAdd, "C:\\T",
       "C:\\Temp dir\\BK.LZH", "D:\\My data\\", "my file.txt"},
      {"convert, quoted destination beginning with -", "s -gw2 -x1 -w\"C:\\T\" \"C:\\T\\BK.LZH\" \"-west backup\\\"", Kind::kMakeSfx,
       "C:\\T", "C:\\T\\BK.LZH", "-west backup\\", ""},
      {"convert, unquoted destination with a blank", "s -gw2 -x1 -w\"C:\\T\" C:\\T\\BK.LZH D:\\Back up\\", Kind::kMakeSfx, "C:\\T",
       "C:\\T\\BK.LZH", "D:\\Back up\\", ""},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto command = unlha::ParseCommand(c.line);
    ASSERT_TRUE(command.has_value());
    EXPECT_EQ(command->kind, c.kind);
    EXPECT_EQ(command->workFolder, c.work);
    EXPECT_EQ(command->archive, c.archive);
    EXPECT_EQ(command->folder, c.folder);
    EXPECT_EQ(command->entry, c.entry);
  }
}

// Lines that are not one of the two forms are refused rather than guessed at.
TEST(UnlhaCommand, RefusesWhatIsNotOneOfTheTwoForms) {
  const char* const lines[] = {
      "",
      "x -a1 C:\\T\\BK.LZH D:\\V\\ a.txt",
      "a -r C:\\T\\BK.LZH D:\\V\\ a.txt",                     // unknown switch
      "a -a1 -w\"C:\\T\" C:\\T\\BK.LZH D:\\Sales -west\\ *.*",  // unquoted " -west": a second work folder
      "a -a1 C:\\T\\BK.LZH D:\\V\\",                          // no entry
      "a -a1 C:\\T\\BK.LZH \"D:\\V\\\" \"a.txt\" b.txt",        // a quoted entry with more after it
      "s -gw2 -x1 C:\\T\\BK.LZH \"D:\\V\\\" extra",            // surplus part after a quoted destination
      "s -gw2 -x1 C:\\T\\BK.LZH",                             // no destination
  };
  for (const char* line : lines) EXPECT_FALSE(unlha::ParseCommand(line).has_value()) << line;
}

}  // namespace
