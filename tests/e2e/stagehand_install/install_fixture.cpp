#include "install_fixture.h"

#include "winui/control_id.h"
#include "tests/support/test_files.h"

namespace installe2e {
namespace {

// What a whole installation may leave on the machine; removed before and after each test.
const wchar_t* const kMachineFolders[] = {L"C:\\SHE2E",       L"D:\\SHE2E",       L"D:\\APP",   L"C:\\VORNICK_SYS",
                                          L"D:\\VORNICK_SYS", L"D:\\SALES -WEST", L"D:\\SHE2E BK", L"S:\\SHE2E",
                                          L"S:\\SHE2E BK",    L"S:\\VORNICK_SYS"};

// Wine's own NetApi32 comes first unless told otherwise; the override is set for Stagehand.exe in
// the test prefix only while a test uses a stand-in.
constexpr wchar_t kOverrideKey[] = L"Software\\Wine\\AppDefaults\\Stagehand.exe\\DllOverrides";

std::wstring PyxeSettingsPath() {
  wchar_t b[MAX_PATH];
  return std::wstring(b, GetWindowsDirectoryW(b, MAX_PATH)) + L"\\Wpyxe.ini";
}

std::wstring SystemNetApi() {
  wchar_t b[MAX_PATH];
  return std::wstring(b, GetSystemDirectoryW(b, MAX_PATH)) + L"\\netapi32.dll";
}

// Wine's own file, kept aside while the stand-in takes its place in the system folder.
std::wstring SavedNetApi() { return SystemNetApi() + L".varnel-saved"; }

// Puts Wine's NetApi32.dll back and drops the override; also after a run that was cut off, so the
// stand-in never stays in the prefix for later tests.
void RestoreNetApi() {
  RegDeleteKeyValueW(HKEY_CURRENT_USER, kOverrideKey, L"netapi32");
  if (GetFileAttributesW(SavedNetApi().c_str()) != INVALID_FILE_ATTRIBUTES) {
    EXPECT_TRUE(MoveFileExW(SavedNetApi().c_str(), SystemNetApi().c_str(), MOVEFILE_REPLACE_EXISTING))
        << "cannot put Wine's NetApi32.dll back, error " << GetLastError();
  }
}

void CleanMachine() {
  for (const wchar_t* folder : kMachineFolders) RemoveTree(folder);
  DeleteFileW(PyxeSettingsPath().c_str());
  RestoreNetApi();
}

}  // namespace

std::string Ansi(const std::wstring& s) {
  const int n = WideCharToMultiByte(932, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
  std::string out(n, '\0');
  WideCharToMultiByte(932, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
  return out;
}


void RemoveTree(const std::wstring& folder) { testfiles::RemoveTree(folder); }

void InstallTest::SetUp() {
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  CleanMachine();
  CreateDirectoryW(L"C:\\stagehand_install_e2e", nullptr);
  dir_ = L"C:\\stagehand_install_e2e\\" + std::wstring(name.begin(), name.end());
  RemoveTree(dir_);
  ASSERT_TRUE(CreateDirectoryW(dir_.c_str(), nullptr));
  for (const wchar_t* file : {L"Stagehand.exe", L"UNLHA32.DLL"}) {
    const std::wstring built = op::TestProgramFolder() + file;
    ASSERT_TRUE(CopyFileW(built.c_str(), (dir_ + L"\\" + file).c_str(), FALSE)) << "not beside the test program";
  }
}

void InstallTest::UseStartFolder(const std::wstring& name) {
  const std::wstring folder = L"C:\\stagehand_install_e2e\\" + name;
  RemoveTree(folder);
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  for (const wchar_t* file : {L"Stagehand.exe", L"UNLHA32.DLL"}) {
    ASSERT_TRUE(CopyFileW((dir_ + L"\\" + file).c_str(), (folder + L"\\" + file).c_str(), FALSE));
  }
  RemoveTree(dir_);
  dir_ = folder;
}

void InstallTest::TearDown() {
  if (app.Valid() && app.IsRunning()) app.Terminate();
  app.WaitForExit();
  RemoveTree(dir_);
  RemoveDirectoryW(L"C:\\stagehand_install_e2e");
  CleanMachine();
}

void InstallTest::SetNetApiOrder(const wchar_t* order) {
  const DWORD bytes = static_cast<DWORD>((wcslen(order) + 1) * sizeof(wchar_t));
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kOverrideKey, L"netapi32", REG_SZ, order, bytes), ERROR_SUCCESS);
}

void InstallTest::UseShareStandIn(unsigned answer) {
  const std::wstring stub = op::TestProgramFolder() + L"netapi32.dll";
  if (GetFileAttributesW(SavedNetApi().c_str()) == INVALID_FILE_ATTRIBUTES) {
    ASSERT_TRUE(CopyFileW(SystemNetApi().c_str(), SavedNetApi().c_str(), TRUE)) << "cannot keep Wine's NetApi32.dll";
  }
  ASSERT_TRUE(CopyFileW(stub.c_str(), SystemNetApi().c_str(), FALSE)) << "no stand-in NetApi32.dll";
  SetNetApiOrder(L"native");
  WriteMedium(L"netapi32-answer.txt", std::to_string(answer));
}

void InstallTest::PutNetApiBesideProgram() {
  const std::wstring stub = op::TestProgramFolder() + L"netapi32.dll";
  ASSERT_TRUE(CopyFileW(stub.c_str(), (dir_ + L"\\netapi32.dll").c_str(), FALSE)) << "no stand-in NetApi32.dll";
  WriteMedium(L"netapi32-answer.txt", "0");
}

void InstallTest::WritePyxeSettings(const std::wstring& programPath) {
  WriteBytes(PyxeSettingsPath(), Ansi(L"[PYXEV6]\r\nProgramPath=" + programPath + L"\r\n"));
}

void InstallTest::Start(const std::wstring& arguments) {
  app = op::Start(L"\"" + dir_ + L"\\Stagehand.exe\" " + arguments, dir_);
  ASSERT_TRUE(app.Valid()) << "cannot start Stagehand.exe, error " << GetLastError();
}

std::wstring InstallTest::ResultCode() const {
  wchar_t value[64] = {};
  GetPrivateProfileStringW(L"Cond", L"1", L"<none>", value, 64, (dir_ + L"\\result.ini").c_str());
  return value;
}

op::MessageBoxInfo InstallTest::Answer(const std::wstring& button, HWND* shown) {
  HWND box = op::WaitForMessageBox(app.Id(), L"Stagehand", op::Millis(60000));
  if (shown) *shown = box;
  EXPECT_NE(box, nullptr) << "no message box";
  if (!box) return {};
  op::MessageBoxInfo info = op::ReadMessageBox(box);
  if (!button.empty()) {
    EXPECT_TRUE(op::ClickMessageBoxButton(box, button)) << "no button " << Ansi(button);
    EXPECT_TRUE(op::WaitForWindowGone(box));
  }
  return info;
}

HWND InstallTest::WaitForForm(const std::wstring& caption) {
  form = op::WaitForWindow({app.Id(), caption, L""});
  if (!form) return nullptr;
  HWND panel = Control(L"Panel1");
  return op::WaitUntil([&] { return op::IsShown(panel); }) ? form : nullptr;
}

HWND InstallTest::Control(const wchar_t* name) const {
  HWND control = op::FindControl(form, {.id = winui::ControlId(name)});
  EXPECT_NE(control, nullptr) << "no control named so";
  return control;
}

}  // namespace installe2e
