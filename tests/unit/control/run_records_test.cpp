#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "common/profile.h"
#include "setup/control/run_records.h"
#include "tests/support/test_io.h"
#include "tests/unit/common/sandbox.h"

namespace {

using testfiles::Exists;

class CloseRecords : public testing::Test {
 protected:
  runrecord::CloseRecord Record(const std::wstring& code) {
    return {L"5.2", L"setup", box.Path(L""), code, box.Path(L"result.ini"), L"1"};
  }
  commontest::Sandbox box;
};

// "00" with VER records the install; the result code goes under Cond, found also as "COND".
TEST_F(CloseRecords, SuccessWritesInstallRecordAndResult) {
  runrecord::WriteCloseRecords(Record(L"00"));
  const std::wstring record = box.Path(L"Version.dat");
  EXPECT_EQ(profile::ReadProfileText(record, L"setup", L"ver"), L"5.2");
  const std::wstring date = profile::ReadProfileText(record, L"setup", L"date");
  EXPECT_EQ(date, runrecord::TodayYyyymmdd());
  ASSERT_EQ(date.size(), 8u);
  EXPECT_EQ(date.find_first_not_of(L"0123456789"), std::wstring::npos);
  EXPECT_EQ(profile::ReadProfileText(box.Path(L"result.ini"), L"COND", L"1"), L"00");
}

// Other codes, or an empty VER, leave an existing install record as it was; other entries of the
// result file stay.
TEST_F(CloseRecords, FailureLeavesInstallRecordAndOtherEntries) {
  box.WriteFile(L"Version.dat", "[setup]\r\nver=4.0\r\ndate=20200101\r\n");
  box.WriteFile(L"result.ini", "[Cond]\r\n1=00\r\n2=00\r\n[Other]\r\nx=y\r\n");
  for (const wchar_t* code : {L"01", L"09", L"99"}) {
    auto r = Record(code);
    r.resultKey = L"2";
    runrecord::WriteCloseRecords(r);
    EXPECT_EQ(profile::ReadProfileText(box.Path(L"result.ini"), L"Cond", L"2"), code);
  }
  auto noVer = Record(L"00");
  noVer.ver.clear();
  runrecord::WriteCloseRecords(noVer);
  EXPECT_EQ(box.ReadFile(L"Version.dat"), "[setup]\r\nver=4.0\r\ndate=20200101\r\n");
  EXPECT_EQ(profile::ReadProfileText(box.Path(L"result.ini"), L"Cond", L"1"), L"00");
  EXPECT_EQ(profile::ReadProfileText(box.Path(L"result.ini"), L"Other", L"x"), L"y");
}

// Without a result path or key nothing is written. A result path in a missing folder gets its
// folder made (the guide's example of the engine by itself on a fresh PC); a file where the folder
// should be, or a result file with a second hard link, fails silently and changes nothing.
TEST_F(CloseRecords, NoResultFileWithoutPathKeyOrFolder) {
  auto noKey = Record(L"09");
  noKey.resultKey.clear();
  runrecord::WriteCloseRecords(noKey);
  auto noPath = Record(L"09");
  noPath.resultFile.clear();
  runrecord::WriteCloseRecords(noPath);
  EXPECT_FALSE(Exists(box.Path(L"result.ini")));

  auto missingFolder = Record(L"09");
  missingFolder.resultFile = box.Path(L"nowhere\\deeper\\result.ini");
  runrecord::WriteCloseRecords(missingFolder);
  EXPECT_EQ(profile::ReadProfileText(box.Path(L"nowhere\\deeper\\result.ini"), L"Cond", L"1"), L"09");
  EXPECT_FALSE(Exists(box.Path(L"result.ini")));

  box.WriteFile(L"plain", "x");
  auto underFile = Record(L"09");
  underFile.resultFile = box.Path(L"plain\\result.ini");
  runrecord::WriteCloseRecords(underFile);
  EXPECT_EQ(box.ReadFile(L"plain"), "x");

  box.WriteFile(L"theirs.ini", "[Cond]\r\n1=00\r\n");
  ASSERT_TRUE(CreateHardLinkW(box.Path(L"linked.ini").c_str(), box.Path(L"theirs.ini").c_str(), nullptr));
  auto linked = Record(L"99");
  linked.resultFile = box.Path(L"linked.ini");
  runrecord::WriteCloseRecords(linked);
  EXPECT_EQ(box.ReadFile(L"theirs.ini"), "[Cond]\r\n1=00\r\n");
}

}  // namespace
