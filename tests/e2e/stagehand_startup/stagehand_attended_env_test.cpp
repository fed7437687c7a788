// VARNEL_UNATTENDED=1 left in the environment of a person's start (an administrator set it in a
// prompt, then ran STAGEHAND.EXE alone): without the launcher's arguments the form comes up as
// usual and nothing is installed before anyone presses a button.
#include "stagehand_fixture.h"
#include "unattended_watch.h"

namespace stagehande2e {
namespace {

using unattendede2e::ScopedEnvironment;

TEST_F(StagehandTest, NoArgumentsShowTheFormWhateverTheEnvironment) {
  WriteList(L"[SETUP]\r\nTITLE=無人\r\nVER=1.0\r\nHOLDER=stagehand_e2e_auto\\\r\n");
  const std::wstring log = dir_ + L"\\deploy.log";
  {
    ScopedEnvironment unattended(L"VARNEL_UNATTENDED", L"1");
    ScopedEnvironment deployLog(L"VARNEL_DEPLOY_LOG", log);
    Start();
  }
  ASSERT_NE(WaitForSelection(L"無人 "), nullptr) << "no form";
  EXPECT_EQ(GetFileAttributesW(L"C:\\STAGEHAND_E2E_AUTO"), INVALID_FILE_ATTRIBUTES) << "installed without a press";
  Cancel();
  EXPECT_EQ(GetFileAttributesW(L"C:\\STAGEHAND_E2E_AUTO"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW(log.c_str()), INVALID_FILE_ATTRIBUTES) << "the form's run wrote the deploy log";
}

}  // namespace
}  // namespace stagehande2e
