// The sample medium through Doorman.exe /quiet and the real Stagehand.exe, as the release guide
// has administrators ship it: a 5.20 PC of either edition, the 5.21 maintenance install (the lists
// changed as the guide changes them), and the way back through the backup archive. Each step ends
// with exit code 0 and leaves the PC as the guide says.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "operator.h"
#include "tests/e2e/stagehand_install/install_fixture.h"

namespace {

using installe2e::Ansi;
using installe2e::Exists;
using installe2e::ReadBytes;
using installe2e::RemoveTree;
using installe2e::WriteBytes;

const std::wstring kMedium = L"D:\\sample_medium_e2e";
const std::wstring kLog = L"D:\\sample_medium_e2e.log";
const std::wstring kInstall = L"C:\\VARNEL\\";

// Copies a folder tree of plain files and folders.
void CopyTree(const std::wstring& from, const std::wstring& to) {
  CreateDirectoryW(to.c_str(), nullptr);
  WIN32_FIND_DATAW f;
  HANDLE h = FindFirstFileW((from + L"\\*").c_str(), &f);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = f.cFileName;
    if (name == L"." || name == L"..") continue;
    if (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) CopyTree(from + L"\\" + name, to + L"\\" + name);
    else CopyFileW((from + L"\\" + name).c_str(), (to + L"\\" + name).c_str(), FALSE);
  } while (FindNextFileW(h, &f));
  FindClose(h);
}

std::wstring Special(int csidl) {
  wchar_t path[MAX_PATH] = {};
  return SUCCEEDED(SHGetFolderPathW(nullptr, csidl, nullptr, 0, path)) ? std::wstring(path) : L"";
}

// What the sample's installs leave on the machine.
void CleanMachine() {
  RemoveTree(L"C:\\VARNEL");
  RemoveTree(L"C:\\VORNICK_SYS");
  RemoveTree(L"D:\\VORNICK_SYS");
  for (int csidl : {CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_COMMON_PROGRAMS, CSIDL_DESKTOPDIRECTORY, CSIDL_PROGRAMS})
    DeleteFileW((Special(csidl) + L"\\Varnel メニュー.lnk").c_str());
}

std::wstring Profile(const std::wstring& file, const wchar_t* section, const wchar_t* key) {
  wchar_t value[64] = {};
  GetPrivateProfileStringW(section, key, L"", value, 64, file.c_str());
  return value;
}

// Replaces one whole line of a CP932 list on the medium (the line ends keep ASCII safe to match).
void ReplaceLine(const std::wstring& list, const std::string& from, const std::string& to) {
  std::string bytes = ReadBytes(list);
  const std::size_t at = bytes.find("\n" + from + "\r\n");
  ASSERT_NE(at, std::string::npos) << from;
  bytes.replace(at + 1, from.size(), to);
  WriteBytes(list, bytes);
}

// Sets a file's last-write time some days back: data the PC wrote under the old release.
void MakeOlder(const std::wstring& path, int days) {
  HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER t{{now.dwLowDateTime, now.dwHighDateTime}};
  t.QuadPart -= static_cast<ULONGLONG>(days) * 24 * 3600 * 10000000ULL;
  const FILETIME then{t.LowPart, t.HighPart};
  EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &then));
  CloseHandle(h);
}

int RunProcess(const std::wstring& commandLine, const std::wstring& folder) {
  op::Process p = op::Start(commandLine, folder);
  EXPECT_TRUE(p.Valid()) << Ansi(commandLine);
  if (!p.Valid()) return -1;
  const std::optional<DWORD> code = p.WaitForExit(op::Millis(240000));
  EXPECT_TRUE(code.has_value()) << "did not end: " << Ansi(commandLine);
  return code ? static_cast<int>(*code) : -1;
}

class SampleMedium : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    CleanMachine();
    RemoveTree(kMedium);
    DeleteFileW(kLog.c_str());
    const std::wstring beside = op::TestProgramFolder();
    CopyTree(beside + L"sample-medium", kMedium);
    ASSERT_TRUE(Exists(kMedium + L"\\Doorman.lst"));
    ASSERT_TRUE(CopyFileW((beside + L"Doorman.exe").c_str(), (kMedium + L"\\DOORMAN.EXE").c_str(), FALSE));
    for (const wchar_t* folder : {L"\\SETUP\\", L"\\PREF\\"}) {
      ASSERT_TRUE(CopyFileW((beside + L"Stagehand.exe").c_str(), (kMedium + folder + L"STAGEHAND.EXE").c_str(), FALSE));
      ASSERT_TRUE(CopyFileW((beside + L"UNLHA32.DLL").c_str(), (kMedium + folder + L"UNLHA32.DLL").c_str(), FALSE));
    }
    for (const wchar_t* program : {L"VMENU.EXE", L"POSTINST.EXE"})
      ASSERT_TRUE(CopyFileW((beside + program).c_str(), (kMedium + L"\\SETUP\\" + program).c_str(), FALSE));
    WriteBytes(Special(CSIDL_WINDOWS) + L"\\Wpyxe.ini", "[PYXEV6]\r\nProgramPath=C:\\PYXE\\\r\n");
  }
  void TearDown() override {
    CleanMachine();
    RemoveTree(kMedium);
    DeleteFileW(kLog.c_str());
  }

  bool Prefecture() const { return GetParam(); }
  std::string LogText() const { return ReadBytes(kLog); }

  // DOORMAN.EXE /quiet with the switches, from C:\ as a deployment system starts it.
  int Doorman(const std::wstring& switches) {
    return RunProcess(L"\"" + kMedium + L"\\DOORMAN.EXE\" /quiet " + switches + L" /log:" + kLog, L"C:\\");
  }

  // The lists as the release guide turns them into 5.21 (version, backup name).
  void MakeRelease521() {
    ReplaceLine(kMedium + L"\\SETUP\\Stagehand.lst", "VER=5.20", "VER=5.21");
    ReplaceLine(kMedium + L"\\SETUP\\Stagehand.lst", "BACKUPNAME=VNBK0520", "BACKUPNAME=VNBK0521");
    ReplaceLine(kMedium + L"\\PREF\\Stagehand.lst", "VER=5.20", "VER=5.21");
  }

  std::string SetupFile(const wchar_t* relative) const { return ReadBytes(kMedium + L"\\SETUP\\" + relative); }
  std::string PrefFile(const wchar_t* relative) const { return ReadBytes(kMedium + L"\\PREF\\" + relative); }
  // CODES.DAT as the new install of the edition leaves it: the body's codes, and on a prefectural
  // PC the prefectural codes appended.
  std::string EditionCodes() const {
    return SetupFile(L"DATA\\CODES.DAT") + (Prefecture() ? PrefFile(L"PREFCODE.DAT") : std::string());
  }
};

// 5.20 installed in the edition, then the 5.21 maintenance install: the body and, on a prefectural
// PC, the prefectural module are at 5.21, and CODES.DAT still holds the prefectural codes. On an
// insurer PC the prefectural entry is skipped without a trace on disk.
TEST_P(SampleMedium, MaintenanceKeepsTheEditionWhole) {
  ASSERT_EQ(Doorman(Prefecture() ? L"/new /edition:prefecture" : L"/new /edition:insurer"), 0) << LogText();
  const std::wstring record = kInstall + L"Version.dat";
  ASSERT_EQ(Profile(record, L"varnel", L"ver"), L"5.20") << LogText();
  EXPECT_EQ(Profile(record, L"pref", L"ver"), Prefecture() ? L"5.20" : L"") << LogText();
  EXPECT_EQ(ReadBytes(kInstall + L"CODES.DAT"), EditionCodes());

  MakeRelease521();
  ASSERT_EQ(Doorman(L"/maintenance"), 0) << LogText();
  EXPECT_EQ(Profile(record, L"varnel", L"ver"), L"5.21") << LogText();
  EXPECT_EQ(Profile(record, L"pref", L"ver"), Prefecture() ? L"5.21" : L"") << LogText();
  EXPECT_EQ(ReadBytes(kInstall + L"CODES.DAT"), EditionCodes()) << "the prefectural codes are lost";
  EXPECT_EQ(Exists(kInstall + L"PREF.TXT"), Prefecture());
  EXPECT_FALSE(Exists(kInstall + L"Stagehand.log")) << LogText();
  EXPECT_TRUE(Exists(L"C:\\VORNICK_SYS\\VNBK0521.EXE")) << LogText();
}

// The way back after the upgrade, as the guide gives it: the archive that the 5.21 install made
// holds the data as it was under 5.20. Every file on disk is newer, so "/s" alone keeps them
// (exit code 5); "/s /y" brings the data back. The install record is no data and stays at 5.21
// until the old CD is installed again.
TEST_P(SampleMedium, RestoreAfterUpgrade) {
  ASSERT_EQ(Doorman(Prefecture() ? L"/new /edition:prefecture" : L"/new /edition:insurer"), 0) << LogText();
  // The PC's own data under 5.20.
  const std::string userSettings = ReadBytes(kInstall + L"VARNEL.CFG") + "USER=SAMPLE\r\n";
  const std::string userCodes = EditionCodes() + "99999,USER\r\n";
  WriteBytes(kInstall + L"VARNEL.CFG", userSettings);
  WriteBytes(kInstall + L"CODES.DAT", userCodes);
  MakeOlder(kInstall + L"VARNEL.CFG", 3);
  MakeOlder(kInstall + L"CODES.DAT", 3);
  MakeRelease521();
  ASSERT_EQ(Doorman(L"/maintenance"), 0) << LogText();
  ASSERT_NE(ReadBytes(kInstall + L"VARNEL.CFG"), userSettings);
  const std::wstring archive = L"C:\\VORNICK_SYS\\VNBK0521.EXE";
  ASSERT_TRUE(Exists(archive)) << LogText();

  // The archive's own time stamps are the 5.20 ones; what the upgrade wrote is newer.
  EXPECT_EQ(RunProcess(L"\"" + archive + L"\" /s", L"C:\\"), 5);
  EXPECT_NE(ReadBytes(kInstall + L"VARNEL.CFG"), userSettings);

  EXPECT_EQ(RunProcess(L"\"" + archive + L"\" /s /y", L"C:\\"), 0);
  EXPECT_EQ(ReadBytes(kInstall + L"VARNEL.CFG"), userSettings);
  EXPECT_EQ(ReadBytes(kInstall + L"CODES.DAT"), userCodes);
  EXPECT_EQ(Profile(kInstall + L"Version.dat", L"varnel", L"ver"), L"5.21") << "the install record came back";
  EXPECT_EQ(ReadBytes(kInstall + L"README.TXT"), SetupFile(L"README.TXT"));
}

INSTANTIATE_TEST_SUITE_P(Editions, SampleMedium, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Prefecture" : "Insurer");
                         });

}  // namespace
