#include "backup_fixture.h"

#include "unlha_standin.h"

namespace backuptest {
namespace {

HMODULE Beside(const wchar_t* name) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path = self;
  return LoadLibraryW((path.substr(0, path.find_last_of(L'\\') + 1) + name).c_str());
}

template <typename Fn>
Fn Export(const wchar_t* dll, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(Beside(dll), name)));
}

}  // namespace

backup::ArchiverFn RealUnlha() {
  static auto fn = Export<backup::ArchiverFn>(L"UNLHA32.DLL", "Unlha");
  return fn;
}

backup::ArchiverFn StandinUnlha() {
  static auto fn = Export<backup::ArchiverFn>(L"unlha_standin.dll", "Unlha");
  return fn;
}

void StandinScript(const char* results) {
  static auto fn = Export<StandinScriptFn>(L"unlha_standin.dll", "StandinScript");
  fn(results);
}

int StandinCallCount() {
  static auto fn = Export<StandinCallCountFn>(L"unlha_standin.dll", "StandinCallCount");
  return fn();
}

std::string StandinCall(int index) {
  static auto fn = Export<StandinCallFn>(L"unlha_standin.dll", "StandinCall");
  return fn(index);
}

std::string Ansi(const std::wstring& text) {
  int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
  out.resize(out.size() - 1);
  return out;
}

int BackupCase::RunBackup() { return Run(RealUnlha()); }

void BackupCase::SetUp() {
  ASSERT_TRUE(RealUnlha()) << "UNLHA32.DLL beside the test program";
  ASSERT_TRUE(StandinUnlha()) << "unlha_standin.dll beside the test program";
  install = box.path() + L"導入 先\\";
  backupFolder = box.path() + L"退避\\";
  temp = box.path() + L"temp\\";
  CreateDirectoryW(install.c_str(), nullptr);
  CreateDirectoryW(backupFolder.c_str(), nullptr);
  CreateDirectoryW(temp.c_str(), nullptr);
  wchar_t saved[1024];
  DWORD n = GetEnvironmentVariableW(L"TMP", saved, 1024);
  hadTmp_ = n > 0 && n < 1024;
  if (hadTmp_) savedTmp_ = saved;
  SetTemp(temp);
  list.backupName = L"VARNEL";
  ui.edit1 = install;
  ui.edit2 = backupFolder;
  StandinScript("");
}

void BackupCase::TearDown() { SetEnvironmentVariableW(L"TMP", hadTmp_ ? savedTmp_.c_str() : nullptr); }

void BackupCase::SetTemp(const std::wstring& folder) { SetEnvironmentVariableW(L"TMP", folder.c_str()); }

std::vector<std::wstring> BackupCase::Shown() const {
  std::vector<std::wstring> texts;
  for (const auto& m : ui.messages) {
    EXPECT_EQ(m.caption, L"Stagehand");
    EXPECT_EQ(m.flags, static_cast<unsigned>(MB_OK | MB_ICONERROR));
    texts.push_back(m.text);
  }
  return texts;
}

}  // namespace backuptest
