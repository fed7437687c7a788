// The rules of an unattended run of Stagehand.exe that need no install: the default button of each
// kind of box, the backup decision, the exit code.
#include <windows.h>

#include <gtest/gtest.h>

#include "setup/control/startup_steps.h"
#include "setup/control/unattended_run.h"
#include "setup/control/unattended_ui.h"

namespace {

// Every box answers with the button the system would have as default.
TEST(Unattended, DefaultAnswerOfEachBox) {
  const struct {
    unsigned flags;
    int answer;
  } cases[] = {
      {MB_OK | MB_ICONSTOP, IDOK},
      {MB_OKCANCEL | MB_ICONWARNING, IDOK},                     // Pause
      {MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2, IDCANCEL},  // already installed
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_YESNO | MB_DEFBUTTON3, IDYES},  // past the last button: the first
      {MB_RETRYCANCEL, IDRETRY},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    EXPECT_EQ(unattended::DefaultAnswer(c.flags), c.answer);
  }
  EXPECT_EQ(unattended::AnswerName(IDCANCEL), L"キャンセル");
}

// The backup of a first install: auto saves only what a completed earlier install left (its
// Version.dat record when the list has VER=, else the install folder itself); a folder left by a
// failed or killed first install holds nothing to save.
TEST(Unattended, BackupDecision) {
  using unattended::BackupRule;
  using unattended::InstalledState;
  const InstalledState none{false, true, L""};
  const InstalledState recorded{true, true, L"5.10"};
  const InstalledState partial{true, true, L""};
  const InstalledState noVerList{true, false, L""};
  const struct {
    const char* what;
    bool offered;
    BackupRule rule;
    InstalledState installed;
    bool run;
    std::wstring reason;
  } cases[] = {
      {"auto, first install", true, BackupRule::kAuto, none, false,
       L"退避：行わない（インストール先 C:\\APP\\ がまだないため、退避するものはありません）"},
      {"auto, installed", true, BackupRule::kAuto, recorded, true,
       L"退避：行う　退避先：C:\\BK\\（インストール済みのバージョン 5.10 があるため）"},
      {"auto, folder of a failed first install", true, BackupRule::kAuto, partial, false,
       L"退避：行わない（インストール先 C:\\APP\\ に完了したインストールの記録（Version.dat）がないため、退避するものはありません）"},
      {"auto, list without VER=", true, BackupRule::kAuto, noVerList, true,
       L"退避：行う　退避先：C:\\BK\\（インストール先があるため）"},
      {"yes, first install", true, BackupRule::kYes, none, true, L"退避：行う　退避先：C:\\BK\\（VARNEL_BACKUP=yes）"},
      {"yes, failed first install", true, BackupRule::kYes, partial, true, L"退避：行う　退避先：C:\\BK\\（VARNEL_BACKUP=yes）"},
      {"no, installed", true, BackupRule::kNo, recorded, false, L"退避：行わない（VARNEL_BACKUP=no）"},
      {"not offered", false, BackupRule::kYes, recorded, false, L"退避：行わない（セットアップリストに退避の指定がありません）"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto d = unattended::DecideBackup(c.offered, c.rule, L"C:\\APP\\", c.installed, L"C:\\BK\\");
    EXPECT_EQ(d.run, c.run);
    EXPECT_EQ(d.reason, c.reason);
  }
  EXPECT_EQ(unattended::ParseBackupRule(L""), BackupRule::kAuto);
  EXPECT_EQ(unattended::ParseBackupRule(L"Auto"), BackupRule::kAuto);
  EXPECT_EQ(unattended::ParseBackupRule(L"YES"), BackupRule::kYes);
  EXPECT_EQ(unattended::ParseBackupRule(L"no"), BackupRule::kNo);
  EXPECT_FALSE(unattended::ParseBackupRule(L"y").has_value());
}

// The exit code is the result code as a number; a run without one ends with 98.
TEST(Unattended, ExitCodeOfResult) {
  EXPECT_EQ(startup::ExitCodeOf(L"00"), 0);
  EXPECT_EQ(startup::ExitCodeOf(L"01"), 1);
  EXPECT_EQ(startup::ExitCodeOf(L"09"), 9);
  EXPECT_EQ(startup::ExitCodeOf(L"10"), 10);
  EXPECT_EQ(startup::ExitCodeOf(L"99"), 99);
  EXPECT_EQ(startup::ExitCodeOf(L""), 98);
  EXPECT_EQ(startup::ExitCodeOf(L"9"), 98);
  EXPECT_EQ(startup::ExitCodeOf(L"x1"), 98);
}

}  // namespace
