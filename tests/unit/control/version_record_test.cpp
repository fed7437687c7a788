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

}  // namespace
