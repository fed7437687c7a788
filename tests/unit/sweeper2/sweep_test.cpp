// The remover's rules with real folders: what it accepts as its folder, which folders are a medium
// of their own, the read-only medium, and removals that keep what is not the installer's, stay
// inside the folder and never follow a link.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tools/sweeper2/sweep.h"
#include "tests/support/test_files.h"
#include "tests/support/test_io.h"

namespace {

using testfiles::Exists;

bool IsLinkOnDisk(const std::wstring& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

void Touch(const std::wstring& path, const char* bytes = "") {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE) << std::string(path.begin(), path.end());
  DWORD written = 0;
  WriteFile(f, bytes, static_cast<DWORD>(strlen(bytes)), &written, nullptr);
  CloseHandle(f);
}

std::string Narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }

using testfiles::RemoveTree;

std::wstring SweeperExe() {
  const std::string host = SWEEPER_EXE;
  std::wstring exe = L"T:";
  for (char c : host.substr(std::string(VARNEL_BINARY_DIR).size())) exe += (c == '/') ? L'\\' : static_cast<wchar_t>(c);
  return exe;
}

DWORD RunSweeper(const std::wstring& args) { return static_cast<DWORD>(testfiles::RunProgram(SweeperExe(), args, 30000)); }

std::wstring KnownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::wstring result;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path)) && path) result = path;
  CoTaskMemFree(path);
  return result;
}

// A launcher list whose setup entries name the given program paths.
std::string ListNaming(const std::vector<std::string>& programs) {
  std::string list = "[INIT]\r\nDEL=Y\r\n[COMMAND1]\r\n";
  for (const auto& p : programs) list += "EXEC=" + p + " 1 Drive 1\r\n";
  return list;
}

class Sweeper : public testing::Test {
 protected:
  void SetUp() override {
    base_ = L"D:\\sweep-" + std::to_wstring(GetCurrentProcessId());
    medium_ = base_ + L"\\medium";
    CreateDirectoryW(base_.c_str(), nullptr);
    CreateDirectoryW(medium_.c_str(), nullptr);
  }
  void TearDown() override { RemoveTree(base_); }

  // A setup folder as the medium holds it: the setup engine and its list.
  void MakeSetupFolder(const std::wstring& folder) {
    CreateDirectoryW(folder.c_str(), nullptr);
    Touch(folder + L"\\STAGEHAND.EXE", "engine");
    Touch(folder + L"\\Stagehand.lst", "list");
  }

  std::wstring base_, medium_;
};

// Only an absolute, existing folder named plainly is accepted; drive roots are accepted too (what
// goes there is judged by the scope).
TEST_F(Sweeper, AcceptedFolders) {
  sweeper::Target t;
  EXPECT_EQ(sweeper::ParseTarget(medium_ + L"\\*.*", t), sweeper::kDone);
  EXPECT_EQ(t.folder, medium_ + L"\\");
  EXPECT_EQ(t.pattern, L"*.*");
  struct Case {
    std::wstring argument;
    int code;
  } cases[] = {
      {L"D:\\*.*", sweeper::kDone},
      {L"C:\\*.*", sweeper::kDone},
      {L"N:\\*.*", sweeper::kDone},
      {L"F:\\*.*", sweeper::kDone},
      {L"medium\\*.*", sweeper::kRefusedFolder},
      {L"\\medium\\*.*", sweeper::kRefusedFolder},
      {medium_ + L"\\..\\*.*", sweeper::kRefusedFolder},
      {medium_ + L"\\.\\*.*", sweeper::kRefusedFolder},
      {medium_ + L"\\\\*.*", sweeper::kRefusedFolder},
      {medium_ + L"/sub\\*.*", sweeper::kRefusedFolder},
      {medium_ + L"\\missing\\*.*", sweeper::kRefusedFolder},
      {medium_ + L"\\", sweeper::kBadCommandLine},
      {medium_ + L"\\a:b", sweeper::kBadCommandLine},
      {L"*.*", sweeper::kBadCommandLine},
  };
  for (const auto& c : cases) {
    sweeper::Target ignored;
    EXPECT_EQ(sweeper::ParseTarget(c.argument, ignored), c.code) << Narrow(c.argument);
  }
}

// A CD-ROM drive counts as read-only; a fixed drive does not.
TEST_F(Sweeper, ReadOnlyMedium) {
  EXPECT_FALSE(sweeper::IsReadOnlyMedium(medium_ + L"\\"));
  EXPECT_TRUE(sweeper::IsReadOnlyMedium(L"E:\\"));
  EXPECT_TRUE(sweeper::IsReadOnlyMedium(L"T:\\"));
}

// The system's shell folders, the folders that hold them, and everything below the Windows folder
// are protected; a folder of its own, also one below the desktop, is not.
TEST_F(Sweeper, ProtectedFoldersOfThisSystem) {
  const auto protectedFolders = sweeper::ProtectedFolders();
  const std::wstring desktop = KnownFolder(FOLDERID_Desktop);
  const std::wstring profile = KnownFolder(FOLDERID_Profile);
  const std::wstring windows = KnownFolder(FOLDERID_Windows);
  ASSERT_FALSE(desktop.empty());
  ASSERT_FALSE(profile.empty());
  ASSERT_FALSE(windows.empty());
  struct Case {
    std::wstring folder;
    bool isProtected;
  } cases[] = {
      {desktop, true},
      {desktop + L"\\", true},
      {KnownFolder(FOLDERID_Documents), true},
      {KnownFolder(FOLDERID_Downloads), true},
      {profile, true},
      {profile.substr(0, profile.find_last_of(L'\\')), true},  // the folder of all profiles
      {KnownFolder(FOLDERID_Public), true},
      {KnownFolder(FOLDERID_PublicDesktop), true},
      {KnownFolder(FOLDERID_ProgramFiles), true},
      {KnownFolder(FOLDERID_System), true},
      {windows, true},
      {windows + L"\\Temp\\medium", true},
      {L"C:\\", true},
      {desktop + L"\\Varnel medium", false},
      {KnownFolder(FOLDERID_ProgramFiles) + L"\\Varnel medium", false},
      {medium_, false},
      {L"D:\\", false},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.folder.empty());
    EXPECT_EQ(sweeper::IsProtected(c.folder, protectedFolders), c.isProtected) << Narrow(c.folder);
  }
}

// A folder is a medium of its own only when it holds Doorman.lst and is neither protected nor the
// root of a fixed or network drive. Each case gets a launcher list for a moment (except the one
// without), so only the folder's kind decides.
TEST_F(Sweeper, MediumOfItsOwn) {
  const std::wstring withoutList = base_ + L"\\nolist";
  CreateDirectoryW(withoutList.c_str(), nullptr);
  const std::wstring publicDesktop = KnownFolder(FOLDERID_PublicDesktop);
  const std::wstring publicDocuments = KnownFolder(FOLDERID_PublicDocuments);
  // These two are real folders of the test prefix; the user's own desktop may lead to the host.
  for (const auto& f : {publicDesktop, publicDocuments}) {
    ASSERT_TRUE(Exists(f)) << Narrow(f);
    ASSERT_FALSE(IsLinkOnDisk(f)) << Narrow(f);
  }
  const std::wstring belowDesktop = publicDesktop + L"\\sweep-" + std::to_wstring(GetCurrentProcessId());
  CreateDirectoryW(belowDesktop.c_str(), nullptr);
  struct Case {
    std::wstring folder;  // with its trailing backslash
    bool list;
    sweeper::Scope scope;
  } cases[] = {
      {medium_ + L"\\", true, sweeper::Scope::WholeFolder},
      {withoutList + L"\\", false, sweeper::Scope::InstallerFilesOnly},
      {publicDesktop + L"\\", true, sweeper::Scope::InstallerFilesOnly},
      {publicDocuments + L"\\", true, sweeper::Scope::InstallerFilesOnly},
      {belowDesktop + L"\\", true, sweeper::Scope::WholeFolder},
      {L"C:\\", true, sweeper::Scope::InstallerFilesOnly},
      {L"D:\\", true, sweeper::Scope::InstallerFilesOnly},
      {L"N:\\", true, sweeper::Scope::InstallerFilesOnly},
      {L"F:\\", true, sweeper::Scope::WholeFolder},  // the root of a removable medium
  };
  const auto protectedFolders = sweeper::ProtectedFolders();
  for (const auto& c : cases) {
    const std::wstring list = c.folder + L"Doorman.lst";
    const bool placed = c.list && !Exists(list);
    if (c.list) {
      ASSERT_TRUE(placed) << "a launcher list is already there: " << Narrow(list);
      Touch(list, "[INIT]\r\n");
    }
    EXPECT_EQ(sweeper::JudgeScope(c.folder, protectedFolders), c.scope) << Narrow(c.folder);
    if (placed) DeleteFileW(list.c_str());
  }
  RemoveTree(belowDesktop);
}

// A medium of its own: files (read-only ones too) and subfolders go; the folder itself, its
// parent and the skipped path stay.
TEST_F(Sweeper, MediumIsEmptied) {
  Touch(base_ + L"\\beside.txt");
  Touch(medium_ + L"\\Doorman.exe");
  Touch(medium_ + L"\\Doorman.lst", "[INIT]\r\n");
  Touch(medium_ + L"\\ro.txt");
  Touch(medium_ + L"\\NODOT");
  SetFileAttributesW((medium_ + L"\\ro.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  CreateDirectoryW((medium_ + L"\\SETUP").c_str(), nullptr);
  CreateDirectoryW((medium_ + L"\\SETUP\\DEEP").c_str(), nullptr);
  Touch(medium_ + L"\\SETUP\\DEEP\\STAGEHAND.EXE");
  Touch(medium_ + L"\\keep.exe");
  sweeper::Target t;
  ASSERT_EQ(sweeper::ParseTarget(medium_ + L"\\*.*", t), sweeper::kDone);
  const sweeper::Plan plan = sweeper::MakePlan(t, sweeper::ProtectedFolders());
  ASSERT_EQ(plan.scope, sweeper::Scope::WholeFolder);
  EXPECT_EQ(sweeper::RemovePlanned(plan, medium_ + L"\\KEEP.EXE"), 0);
  for (const wchar_t* gone : {L"Doorman.exe", L"Doorman.lst", L"ro.txt", L"NODOT", L"SETUP"})
    EXPECT_FALSE(Exists(medium_ + L"\\" + gone)) << Narrow(gone);
  EXPECT_TRUE(Exists(medium_ + L"\\keep.exe"));
  EXPECT_TRUE(Exists(medium_));
  EXPECT_TRUE(Exists(base_ + L"\\beside.txt"));
}

// The installer copied loose into a folder that is not its own (a shell folder, a drive root, a
// folder without its list): only the launcher, the remover, the list and the setup folders its
// list names go; the owner's files and folders stay, also a folder the list names that is no
// setup folder, and a protected folder that a list names.
TEST_F(Sweeper, LooseCopyKeepsWhatIsNotTheInstallers) {
  const std::wstring loose = base_ + L"\\Desktop";
  CreateDirectoryW(loose.c_str(), nullptr);
  const std::wstring documents = loose + L"\\Documents";  // a protected folder below it
  CreateDirectoryW(documents.c_str(), nullptr);
  std::vector<sweeper::ProtectedFolder> protectedFolders = {{loose, false}, {documents, false}};

  const std::string baseName = Narrow(base_.substr(3));
  Touch(loose + L"\\Doorman.exe");
  Touch(loose + L"\\SWEEPER2.EXE");
  Touch(loose + L"\\Doorman.lst",
        ListNaming({"SETUP\\STAGEHAND.EXE",                                  // from the folder of the list
                    baseName + "\\Desktop\\PREF\\STAGEHAND.EXE",            // from the drive's root
                    "NESTED\\BIN\\STAGEHAND.EXE", "NOLIST\\STAGEHAND.EXE",  // the last has no Stagehand.lst
                    "Documents\\STAGEHAND.EXE", "..\\outside\\STAGEHAND.EXE", "C:\\X\\STAGEHAND.EXE"})
            .c_str());
  MakeSetupFolder(loose + L"\\SETUP");
  CreateDirectoryW((loose + L"\\SETUP\\DATA").c_str(), nullptr);
  Touch(loose + L"\\SETUP\\DATA\\CODES.DAT");
  MakeSetupFolder(loose + L"\\PREF");
  CreateDirectoryW((loose + L"\\NESTED").c_str(), nullptr);
  MakeSetupFolder(loose + L"\\NESTED\\BIN");
  CreateDirectoryW((loose + L"\\NOLIST").c_str(), nullptr);
  Touch(loose + L"\\NOLIST\\STAGEHAND.EXE");
  Touch(loose + L"\\NOLIST\\mine.doc");
  MakeSetupFolder(documents);
  Touch(documents + L"\\letter.doc");
  MakeSetupFolder(base_ + L"\\outside");
  Touch(loose + L"\\report.xls", "owner");
  Touch(loose + L"\\Stagehand.lst");  // the setup engine's list is no file of the launcher's folder
  CreateDirectoryW((loose + L"\\photos").c_str(), nullptr);
  Touch(loose + L"\\photos\\a.jpg");

  sweeper::Target t;
  ASSERT_EQ(sweeper::ParseTarget(loose + L"\\*.*", t), sweeper::kDone);
  const sweeper::Plan plan = sweeper::MakePlan(t, protectedFolders);
  ASSERT_EQ(plan.scope, sweeper::Scope::InstallerFilesOnly);
  std::vector<std::wstring> planned = plan.setupFolders;
  for (auto& p : planned) p = p.substr(loose.size() + 1);
  std::sort(planned.begin(), planned.end());
  EXPECT_EQ(planned, (std::vector<std::wstring>{L"NESTED\\BIN", L"PREF", L"SETUP"}));

  EXPECT_EQ(sweeper::RemovePlanned(plan, L""), 0);
  for (const wchar_t* gone : {L"Doorman.exe", L"SWEEPER2.EXE", L"Doorman.lst", L"SETUP", L"PREF", L"NESTED"})
    EXPECT_FALSE(Exists(loose + L"\\" + gone)) << Narrow(gone);
  for (const wchar_t* kept : {L"report.xls", L"Stagehand.lst", L"photos\\a.jpg", L"NOLIST\\mine.doc",
                              L"NOLIST\\STAGEHAND.EXE", L"Documents\\letter.doc", L"Documents\\STAGEHAND.EXE"})
    EXPECT_TRUE(Exists(loose + L"\\" + kept)) << Narrow(kept);
  EXPECT_TRUE(Exists(base_ + L"\\outside\\STAGEHAND.EXE"));
}

// Without its list a folder loses only the launcher and the remover; a pattern narrower than
// "*.*" still limits what goes.
TEST_F(Sweeper, FolderWithoutListAndPattern) {
  const std::wstring folder = base_ + L"\\plain";
  CreateDirectoryW(folder.c_str(), nullptr);
  Touch(folder + L"\\Doorman.exe");
  Touch(folder + L"\\SWEEPER2.EXE");
  Touch(folder + L"\\notes.txt");
  MakeSetupFolder(folder + L"\\SETUP");
  sweeper::Target t;
  ASSERT_EQ(sweeper::ParseTarget(folder + L"\\D*.exe", t), sweeper::kDone);
  sweeper::Plan plan = sweeper::MakePlan(t, {});
  ASSERT_EQ(plan.scope, sweeper::Scope::InstallerFilesOnly);
  EXPECT_TRUE(plan.setupFolders.empty());
  EXPECT_EQ(sweeper::RemovePlanned(plan, L""), 0);
  EXPECT_FALSE(Exists(folder + L"\\Doorman.exe"));
  EXPECT_TRUE(Exists(folder + L"\\SWEEPER2.EXE"));  // not matched by D*.exe
  plan.target.pattern = L"*.*";
  EXPECT_EQ(sweeper::RemovePlanned(plan, L""), 0);
  EXPECT_FALSE(Exists(folder + L"\\SWEEPER2.EXE"));
  EXPECT_TRUE(Exists(folder + L"\\notes.txt"));
  EXPECT_TRUE(Exists(folder + L"\\SETUP\\STAGEHAND.EXE"));
}

// Links made on the host (sweeplinks fixture): in a medium of its own, links to a folder outside
// are neither followed nor removed; a folder that keeps what is not the installer's
// takes no setup folder that is a link or lies behind one, and a setup folder holding a link
// keeps the link and what it leads to.
TEST(SweeperLinks, NeverFollowed) {
  const std::wstring root = L"D:\\sweeplinks\\";
  for (const wchar_t* link : {L"medium\\dirlink", L"medium\\SETUP\\deep\\up",
                              L"loose\\SETUPLINK", L"loose\\VIA\\HOP", L"loose\\REAL\\inner"})
    ASSERT_TRUE(IsLinkOnDisk(root + link)) << "the host fixture made no link " << Narrow(link);

  sweeper::Target medium;
  ASSERT_EQ(sweeper::ParseTarget(root + L"medium\\*.*", medium), sweeper::kDone);
  const sweeper::Plan whole = sweeper::MakePlan(medium, sweeper::ProtectedFolders());
  ASSERT_EQ(whole.scope, sweeper::Scope::WholeFolder);
  EXPECT_EQ(sweeper::RemovePlanned(whole, L""), 2);  // the links are left over
  for (const wchar_t* gone : {L"medium\\Doorman.lst", L"medium\\plain.txt", L"medium\\SETUP\\STAGEHAND.EXE"})
    EXPECT_FALSE(Exists(root + gone)) << Narrow(gone);
  for (const wchar_t* kept : {L"medium\\dirlink", L"medium\\SETUP\\deep\\up"})
    EXPECT_TRUE(IsLinkOnDisk(root + kept)) << Narrow(kept);

  sweeper::Target loose;
  ASSERT_EQ(sweeper::ParseTarget(root + L"loose\\*.*", loose), sweeper::kDone);
  const sweeper::Plan own = sweeper::MakePlan(loose, {{root + L"loose", false}});
  ASSERT_EQ(own.scope, sweeper::Scope::InstallerFilesOnly);
  ASSERT_EQ(own.setupFolders, (std::vector<std::wstring>{root + L"loose\\REAL"}));
  EXPECT_EQ(sweeper::RemovePlanned(own, L""), 1);  // REAL keeps its link, so REAL stays
  EXPECT_FALSE(Exists(root + L"loose\\Doorman.lst"));
  EXPECT_FALSE(Exists(root + L"loose\\REAL\\STAGEHAND.EXE"));
  EXPECT_TRUE(Exists(root + L"loose\\user.txt"));
  for (const wchar_t* kept : {L"loose\\SETUPLINK", L"loose\\VIA\\HOP", L"loose\\REAL\\inner"})
    EXPECT_TRUE(IsLinkOnDisk(root + kept)) << Narrow(kept);

  for (const wchar_t* kept : {L"outside\\precious.dat", L"outside\\STAGEHAND.EXE", L"outside\\Stagehand.lst"})
    EXPECT_TRUE(Exists(root + kept)) << Narrow(kept);
}

// The program itself: a read-only medium, a mode other than n and a folder that is not there end
// at once with their exit codes and remove nothing; a quoted folder with a blank is one argument.
TEST_F(Sweeper, ProgramExitCodes) {
  Touch(medium_ + L"\\x.txt");
  const std::wstring cd = L"E:\\sweep cd " + std::to_wstring(GetCurrentProcessId());
  CreateDirectoryW(cd.c_str(), nullptr);
  EXPECT_EQ(RunSweeper(L"\"" + cd + L"\\*.*\" n"), static_cast<DWORD>(sweeper::kReadOnlyMedium));
  EXPECT_EQ(RunSweeper(cd + L"\\*.* n"), static_cast<DWORD>(sweeper::kBadCommandLine));  // unquoted: 3 words
  RemoveDirectoryW(cd.c_str());
  EXPECT_EQ(RunSweeper(medium_ + L"\\*.* y"), static_cast<DWORD>(sweeper::kBadCommandLine));
  EXPECT_EQ(RunSweeper(L"\"" + medium_ + L"\\gone folder\\*.*\" n"), static_cast<DWORD>(sweeper::kRefusedFolder));
  EXPECT_TRUE(Exists(medium_ + L"\\x.txt"));
}

}  // namespace
