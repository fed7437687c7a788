// The text edit behind Version.dat: one key set in one section, everything else kept.
#include <gtest/gtest.h>

#include "setup/control/version_record.h"

namespace {

TEST(VersionRecord, SetsOneKeyAndKeepsTheRest) {
  const struct {
    const char* what;
    const char* before;
    const char* after;
  } cases[] = {
      {"empty file", "", "[varnel]\r\nver=5.20\r\n"},
      {"key replaced, case of names ignored", "[VARNEL]\r\nVER=5.10\r\ndate=1\r\n", "[VARNEL]\r\nver=5.20\r\ndate=1\r\n"},
      {"key added after the section's last entry", "[varnel]\r\ndate=1\r\n\r\n[other]\r\nver=9\r\n",
       "[varnel]\r\ndate=1\r\nver=5.20\r\n\r\n[other]\r\nver=9\r\n"},
      {"section added at the end", "[other]\r\nver=9\r\n\r\n", "[other]\r\nver=9\r\n[varnel]\r\nver=5.20\r\n"},
      {"comment (no entry) and LF line ends", "; note\n[varnel]\n;ver=1\n", "; note\r\n[varnel]\r\nver=5.20\r\n;ver=1\r\n"},
      {"blanks around names", " [ varnel ] \r\n ver = 1\r\n", " [ varnel ] \r\nver=5.20\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(versionrecord::WithValue(c.before, "varnel", "ver", "5.20"), c.after);
  }
}

// Reading takes what the profile functions give: names in any case, blanks and one pair of quotes
// around the value removed, other sections and comments not read.
TEST(VersionRecord, ReadsOneValue) {
  const struct {
    const char* text;
    const char* value;
  } cases[] = {
      {"[varnel]\r\nver=5.20\r\n", "5.20"},
      {"[VARNEL]\r\n VER = \"5.10\" \r\n", "5.10"},
      {"[other]\r\nver=9\r\n[varnel]\r\ndate=1\r\n", ""},
      {"[varnel]\r\n;ver=9\r\nver=\r\n", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(versionrecord::ValueOf(c.text, "varnel", "ver"), c.value);
  }
}

}  // namespace
