#include "stagehand_fixture.h"

#include <cwchar>
#include <string>

#include "tests/unit/common/sandbox.h"
#include "winui/control_id.h"

namespace stagehande2e {
void RemoveTree(const std::wstring& folder) { commontest::RemoveTree(folder); }

std::string Ansi(const std::wstring& s) {
  const int n = WideCharToMultiByte(932, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
  std::string out(n, '\0');
  WideCharToMultiByte(932, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
  return out;
}

namespace {

// What an automatic run of these tests may leave on the prefix's drives: the install folders and a
// data folder on any drive the run searches (a leftover one on another drive would be taken
// instead of making one on the install drive). Removed before and after each test, so a run cut
// off half-way cannot change later runs.
void CleanMachine() {
  RemoveTree(L"C:\\STAGEHAND_E2E_AUTO");
  RemoveTree(L"D:\\STAGEHAND_E2E_AUTO");
  wchar_t roots[512] = {};
  const DWORD n = GetLogicalDriveStringsW(511, roots);
  for (const wchar_t* root = roots; n > 0 && n < 511 && *root; root += wcslen(root) + 1) {
    const UINT type = GetDriveTypeW(root);
    if (type == DRIVE_FIXED || type == DRIVE_REMOTE) RemoveTree(std::wstring(root) + L"VORNICK_SYS");
  }
}

}  // namespace

void StagehandTest::SetUp() {
  CleanMachine();
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  CreateDirectoryW(L"C:\\stagehand_e2e", nullptr);
  dir_ = L"C:\\stagehand_e2e\\" + std::wstring(name.begin(), name.end());
  RemoveTree(dir_);
  ASSERT_TRUE(CreateDirectoryW(dir_.c_str(), nullptr));
  // The program does not start without the archiver it binds at load time.
  for (const wchar_t* file : {L"Stagehand.exe", L"UNLHA32.DLL"}) {
    const std::wstring built = op::TestProgramFolder() + file;
    ASSERT_TRUE(CopyFileW(built.c_str(), (dir_ + L"\\" + file).c_str(), FALSE)) << "not beside the test program";
  }
}

void StagehandTest::TearDown() {
  if (app.Valid() && app.IsRunning()) app.Terminate();
  app.WaitForExit();
  RemoveTree(dir_);
  RemoveDirectoryW(L"C:\\stagehand_e2e");
  CleanMachine();
}

void StagehandTest::WriteListBytes(const std::string& bytes) {
  HANDLE h = CreateFileW((dir_ + L"\\Stagehand.lst").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD done = 0;
  EXPECT_TRUE(WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr));
  CloseHandle(h);
}

void StagehandTest::Start(const std::wstring& arguments) {
  std::wstring line = L"\"" + dir_ + L"\\Stagehand.exe\"";
  if (!arguments.empty()) line += L" " + arguments;
  app = op::Start(line, dir_);
  ASSERT_TRUE(app.Valid()) << "cannot start Stagehand.exe, error " << GetLastError();
}

std::wstring StagehandTest::ResultCode(const std::wstring& key) const {
  wchar_t value[64] = {};
  GetPrivateProfileStringW(L"Cond", key.c_str(), L"<none>", value, 64, ResultFile().c_str());
  return value;
}

bool StagehandTest::ResultFileExists() const {
  return GetFileAttributesW(ResultFile().c_str()) != INVALID_FILE_ATTRIBUTES;
}

HWND StagehandTest::WaitForSelection(const std::wstring& caption) {
  form = op::WaitForWindow({app.Id(), caption, L""});
  if (form == nullptr) return nullptr;
  HWND panel = Control(L"Panel1");
  if (!op::WaitUntil([&] { return op::IsShown(panel); })) return nullptr;
  return form;
}

HWND StagehandTest::Control(const wchar_t* name) const {
  HWND control = op::FindControl(form, {.id = winui::ControlId(name)});
  EXPECT_NE(control, nullptr) << "no control named so";
  return control;
}

void StagehandTest::Cancel() {
  ASSERT_TRUE(op::Click(Control(L"Button2")));
  ASSERT_TRUE(app.WaitForExit().has_value()) << "Stagehand.exe did not end after 中止";
}

}  // namespace stagehande2e
