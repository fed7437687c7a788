#include "stagehand_fixture.h"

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

void StagehandTest::SetUp() {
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
