// Helpers of the BackupData tests: the two archivers loaded by name from beside the test program,
// and a sandboxed case with its own temp folder.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_operator.h"
#include "setup/safeguards/backup.h"
#include "unlha_fixture.h"

namespace backuptest {

backup::ArchiverFn RealUnlha();     // UNLHA32.DLL as built
backup::ArchiverFn StandinUnlha();  // unlha_standin.dll (see unlha_standin.h)
void StandinScript(const char* results);
int StandinCallCount();
std::string StandinCall(int index);

std::string Ansi(const std::wstring& text);

// One BackupData run: a sandbox with an install folder, a backup folder and a temp folder of its
// own (TMP points there during the case, so leftovers and work archives can be counted exactly).
class BackupCase : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  int Run(backup::ArchiverFn unlha) { return backup::BackupData(list, ui, unlha); }

 public:
  // A run with the real archiver, for helpers outside the case.
  int RunBackup();

 protected:
  // Texts of the boxes shown, each checked to be an error box captioned "Stagehand".
  std::vector<std::wstring> Shown() const;
  // Points TMP at folder (no trailing backslash needed).
  void SetTemp(const std::wstring& folder);

  unlhatest::Sandbox box;
  std::wstring install, backupFolder, temp;  // each with a trailing backslash
  setup::SetupList list;
  fakes::FakeOperator ui;

 private:
  std::wstring savedTmp_;
  bool hadTmp_ = false;
};

}  // namespace backuptest
