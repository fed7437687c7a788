// The remover works in the one folder it was given: what it reads, plans and deletes all goes
// through the folder's handle, so a link above the folder re-pointed between planning and deleting
// cannot move the deletion to another folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_files.h"
#include "tests/support/test_io.h"
#include "tests/unit/sweeper2/host_links.h"
#include "tools/sweeper2/sweep.h"

namespace {

using testfiles::Exists;

void Put(const std::wstring& path, const std::string& bytes) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(f);
}

// Above\Varnel is the medium, Above a link to Real. After the plan is made, Above is re-pointed to
// Victim, whose Varnel\DATA holds someone's files under the same names: the medium's DATA and
// list go, Victim keeps everything.
TEST(SweeperOneFolder, ALinkAboveRepointedAfterPlanningMovesNothing) {
  const std::wstring root = L"D:\\sweeplinks\\repoint" + std::to_wstring(GetCurrentProcessId());
  if (Exists(root)) hostlinks::ClearFolder(root);  // of a run that stopped midway
  const std::wstring real = root + L"\\Real", victim = root + L"\\Victim";
  for (const std::wstring& top : {real, victim}) {
    for (const auto& f : {root, top, top + L"\\Varnel", top + L"\\Varnel\\DATA"}) CreateDirectoryW(f.c_str(), nullptr);
    Put(top + L"\\Varnel\\Doorman.lst", "[INIT]\r\nDEL=Y\r\n[COMMAND1]\r\nEXEC=DATA\\STAGEHAND.EXE 1 Drive 1\r\n");
    Put(top + L"\\Varnel\\Doorman.exe", "launcher");
    Put(top + L"\\Varnel\\DATA\\STAGEHAND.EXE", "engine");
    Put(top + L"\\Varnel\\DATA\\Stagehand.lst", "list");
  }
  Put(victim + L"\\Varnel\\DATA\\ledger.db", "the victim's records");
  ASSERT_TRUE(hostlinks::MakeLink(root, L"Above", real));

  sweeper::Target target;
  ASSERT_EQ(sweeper::ParseTarget(root + L"\\Above\\Varnel\\*.*", target), sweeper::kDone);
  const sweeper::Plan plan = sweeper::MakePlan(target, {});
  ASSERT_EQ(plan.scope, sweeper::Scope::InstallerFilesOnly);
  ASSERT_EQ(plan.setupFolders, std::vector<std::wstring>{root + L"\\Above\\Varnel\\DATA"});
  ASSERT_TRUE(hostlinks::SwapForLink(root, L"Above", victim));
  // Above was a link before: wait until it leads to Victim.
  ASSERT_TRUE(hostlinks::WaitUntil([&] { return Exists(root + L"\\Above\\Varnel\\DATA\\ledger.db"); }));
  EXPECT_EQ(sweeper::RemovePlanned(plan), 0);

  for (const wchar_t* kept : {L"\\Varnel\\Doorman.lst", L"\\Varnel\\Doorman.exe", L"\\Varnel\\DATA\\STAGEHAND.EXE",
                              L"\\Varnel\\DATA\\Stagehand.lst", L"\\Varnel\\DATA\\ledger.db"})
    EXPECT_TRUE(Exists(victim + kept)) << "deleted outside the medium: " << testing::PrintToString(std::wstring(kept));
  for (const wchar_t* gone : {L"\\Varnel\\Doorman.lst", L"\\Varnel\\Doorman.exe", L"\\Varnel\\DATA"})
    EXPECT_FALSE(Exists(real + gone)) << testing::PrintToString(std::wstring(gone));
  hostlinks::ClearFolder(root);
}

}  // namespace
