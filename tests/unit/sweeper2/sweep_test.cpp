// The remover's rules with real folders: what it accepts as its folder, which folders are
// protected however they are spelled, the read-only medium, and removals that delete only what the
// medium consists of, stay inside the folder and never follow a link, also one swapped in while
// the remover works.
#include <windows.h>
#include <aclapi.h>
#include <knownfolders.h>
#include <sddl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "common/medium_manifest.h"
#include "common/sha256.h"
#include "common/tree_delete.h"
#include "tests/support/test_files.h"
#include "tests/unit/sweeper2/host_links.h"
#include "tools/sweeper2/sweep.h"

namespace {

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

using hostlinks::IsLink;

void Touch(const std::wstring& path, const std::string& bytes = "") {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE) << std::string(path.begin(), path.end());
  DWORD written = 0;
  WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(f);
}

std::string ReadBytes(const std::wstring& path) {
  std::string bytes;
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return bytes;
  char block[4096];
  DWORD got = 0;
  while (ReadFile(f, block, sizeof(block), &got, nullptr) && got > 0) bytes.append(block, got);
  CloseHandle(f);
  return bytes;
}

std::string Narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }

using testfiles::RemoveTree;

DWORD RunSweeper(const std::wstring& args) {
  std::wstring line = L"\"" + hostlinks::BuildPath(SWEEPER_EXE) + L"\" " + args;
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 999;
  WaitForSingleObject(pi.hProcess, 30000);
  DWORD code = 999;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return code;
}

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

// Writes folder\Medium.manifest listing the given files (relative paths) as they are now.
void WriteManifest(const std::wstring& folder, const std::vector<std::wstring>& files) {
  std::vector<manifest::Entry> entries;
  for (const auto& f : files) {
    const std::string bytes = ReadBytes(folder + L"\\" + f);
    sha256::Hasher h;
    h.Add(bytes.data(), bytes.size());
    entries.push_back({sha256::ToHex(h.Finish()), bytes.size(), Narrow(f)});
  }
  Touch(folder + L"\\Medium.manifest", manifest::Format(entries));
}

std::vector<std::wstring> EntriesOf(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = data.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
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

  sweeper::Plan PlanFor(const std::wstring& folder, const std::vector<sweeper::ProtectedFolder>& protectedFolders) {
    sweeper::Target t;
    EXPECT_EQ(sweeper::ParseTarget(folder + L"\\*.*", t), sweeper::kDone) << Narrow(folder);
    return sweeper::MakePlan(t, protectedFolders);
  }

  std::wstring base_, medium_;
};

// Only an absolute, existing folder named plainly is accepted, and no link; drive roots are
// accepted too (what goes there is judged by the rules).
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
      {L"D:\\sweeplinks\\medium\\dirlink\\*.*", sweeper::kRefusedFolder},  // a link (host fixture)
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
// are protected, however the path is spelled; a folder of its own, also one below the desktop, is
// not.
TEST_F(Sweeper, ProtectedFoldersOfThisSystem) {
  const auto protectedFolders = sweeper::ProtectedFolders();
  const std::wstring desktop = KnownFolder(FOLDERID_PublicDesktop);
  const std::wstring profile = KnownFolder(FOLDERID_Profile);
  const std::wstring windows = KnownFolder(FOLDERID_Windows);
  ASSERT_FALSE(desktop.empty());
  ASSERT_FALSE(profile.empty());
  ASSERT_FALSE(windows.empty());
  const std::wstring own = L"\\sweep-" + std::to_wstring(GetCurrentProcessId());
  const std::wstring belowDesktop = desktop + own;
  const std::wstring belowProgramFiles = KnownFolder(FOLDERID_ProgramFiles) + own;
  const std::wstring belowWindowsTemp = windows + L"\\Temp" + own;
  for (const auto& f : {belowDesktop, belowProgramFiles, belowWindowsTemp})
    ASSERT_TRUE(CreateDirectoryW(f.c_str(), nullptr)) << Narrow(f);
  struct Case {
    std::wstring folder;
    bool isProtected;
  } cases[] = {
      {desktop, true},
      {desktop + L"\\", true},
      {L"\\\\?\\" + desktop, true},
      {KnownFolder(FOLDERID_Documents), true},
      {KnownFolder(FOLDERID_PublicDocuments), true},
      {profile, true},
      {profile.substr(0, profile.find_last_of(L'\\')), true},  // the folder of all profiles
      {KnownFolder(FOLDERID_Public), true},
      {KnownFolder(FOLDERID_ProgramFiles), true},
      {KnownFolder(FOLDERID_System), true},
      {windows, true},
      {belowWindowsTemp, true},
      {L"\\\\?\\" + belowWindowsTemp, true},
      {L"C:\\", true},
      {medium_ + L"\\missing", true},  // what cannot be opened cannot be judged
      {belowDesktop, false},
      {L"\\\\?\\" + belowDesktop, false},
      {belowProgramFiles, false},
      {medium_, false},
      {L"D:\\", false},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.folder.empty());
    EXPECT_EQ(sweeper::IsProtected(c.folder, protectedFolders), c.isProtected) << Narrow(c.folder);
  }
  for (const auto& f : {belowDesktop, belowProgramFiles, belowWindowsTemp}) RemoveDirectoryW(f.c_str());
}

// The all-users desktop reached through another drive letter (W: leads to the Public folder, as
// subst would make it) and as "\\?\C:\...": the folder is still known for what it is. A loose copy
// in the Public folder whose list names "Desktop\STAGEHAND.EXE" (a planted setup engine and list on
// the desktop) never gets the desktop removed as its setup folder.
TEST_F(Sweeper, DesktopHoweverSpelled) {
  const std::wstring publicFolder = KnownFolder(FOLDERID_Public);
  const std::wstring desktop = KnownFolder(FOLDERID_PublicDesktop);
  ASSERT_EQ(desktop, publicFolder + L"\\Desktop");
  const std::wstring owner = desktop + L"\\owner-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
  const std::wstring list = publicFolder + L"\\Doorman.lst";
  const std::wstring planted[] = {desktop + L"\\STAGEHAND.EXE", desktop + L"\\Stagehand.lst", list};
  for (const auto& p : planted) ASSERT_FALSE(Exists(p)) << Narrow(p);
  struct Cleanup {
    std::vector<std::wstring> files;
    ~Cleanup() {
      for (const auto& f : files) DeleteFileW(f.c_str());
    }
  } cleanup{{planted[0], planted[1], list, owner}};
  Touch(planted[0], "planted");
  Touch(planted[1], "planted");
  Touch(owner, "owner");
  Touch(list, ListNaming({"Desktop\\STAGEHAND.EXE"}));
  const auto protectedFolders = sweeper::ProtectedFolders();
  auto expectNoSetupFolder = [&](const std::wstring& folder) {
    SCOPED_TRACE(Narrow(folder));
    sweeper::Target t;
    ASSERT_EQ(sweeper::ParseTarget(folder + L"\\*.*", t), sweeper::kDone);
    const sweeper::Plan plan = sweeper::MakePlan(t, protectedFolders);
    EXPECT_EQ(plan.scope, sweeper::Scope::InstallerFilesOnly);
    EXPECT_TRUE(plan.setupFolders.empty());
  };
  expectNoSetupFolder(L"\\\\?\\" + publicFolder);
  {
    // (Wine then reports every path below the Public folder from W:, so the "\\?\" case runs before.)
    hostlinks::ExtraDrive w(L"W", publicFolder, std::string(VARNEL_BINARY_DIR) + "/wineprefix/drive_c/users/Public");
    ASSERT_TRUE(w.made());
    EXPECT_TRUE(sweeper::IsProtected(L"W:\\Desktop", protectedFolders));
    EXPECT_TRUE(sweeper::IsProtected(L"W:\\", protectedFolders));  // it is the Public folder
    expectNoSetupFolder(L"W:");
  }
  for (const auto& p : planted) EXPECT_TRUE(Exists(p)) << Narrow(p);
  EXPECT_TRUE(Exists(owner));
}

// With its manifest the medium goes whole: every listed file (read-only ones too), the folders
// left empty and the manifest; the folder itself and what lies beside it stay.
TEST_F(Sweeper, ManifestRemovesTheMediumWhole) {
  Touch(base_ + L"\\beside.txt");
  Touch(medium_ + L"\\Doorman.exe", "launcher");
  Touch(medium_ + L"\\Doorman.lst", ListNaming({"SETUP\\STAGEHAND.EXE"}));
  Touch(medium_ + L"\\SWEEPER2.EXE", "remover");
  Touch(medium_ + L"\\readme.txt", "read me");
  MakeSetupFolder(medium_ + L"\\SETUP");
  CreateDirectoryW((medium_ + L"\\SETUP\\DATA").c_str(), nullptr);
  Touch(medium_ + L"\\SETUP\\DATA\\CODES.DAT", "codes");
  Touch(medium_ + L"\\SETUP\\DATA\\empty.dat", "");
  WriteManifest(medium_, {L"Doorman.exe", L"Doorman.lst", L"SWEEPER2.EXE", L"readme.txt", L"SETUP\\STAGEHAND.EXE",
                          L"SETUP\\Stagehand.lst", L"SETUP\\DATA\\CODES.DAT", L"SETUP\\DATA\\empty.dat"});
  SetFileAttributesW((medium_ + L"\\SETUP\\DATA\\CODES.DAT").c_str(), FILE_ATTRIBUTE_READONLY);
  const sweeper::Plan plan = PlanFor(medium_, sweeper::ProtectedFolders());
  ASSERT_EQ(plan.scope, sweeper::Scope::Manifest);
  EXPECT_EQ(plan.files.size(), 8u);
  EXPECT_EQ(sweeper::RemovePlanned(plan), 0);
  EXPECT_EQ(EntriesOf(medium_), std::vector<std::wstring>{});
  EXPECT_TRUE(Exists(medium_));
  EXPECT_TRUE(Exists(base_ + L"\\beside.txt"));
}

// What is not as the manifest lists it stays: a file changed after the manifest was written, one
// of the same size but other bytes, one added, and the folders that hold them. A file the manifest
// lists that is missing is no failure.
TEST_F(Sweeper, ManifestKeepsWhatChanged) {
  Touch(medium_ + L"\\Doorman.lst", "[INIT]\r\n");
  MakeSetupFolder(medium_ + L"\\SETUP");
  CreateDirectoryW((medium_ + L"\\SETUP\\DATA").c_str(), nullptr);
  Touch(medium_ + L"\\SETUP\\DATA\\grown.dat", "short");
  Touch(medium_ + L"\\SETUP\\DATA\\same.dat", "abcd");
  Touch(medium_ + L"\\gone.txt", "gone");
  WriteManifest(medium_, {L"Doorman.lst", L"SETUP\\STAGEHAND.EXE", L"SETUP\\Stagehand.lst", L"SETUP\\DATA\\grown.dat",
                          L"SETUP\\DATA\\same.dat", L"gone.txt"});
  Touch(medium_ + L"\\SETUP\\DATA\\grown.dat", "longer now");
  Touch(medium_ + L"\\SETUP\\DATA\\same.dat", "abce");
  Touch(medium_ + L"\\budget.xls", "owner");
  DeleteFileW((medium_ + L"\\gone.txt").c_str());
  const sweeper::Plan plan = PlanFor(medium_, sweeper::ProtectedFolders());
  ASSERT_EQ(plan.scope, sweeper::Scope::Manifest);
  EXPECT_EQ(sweeper::RemovePlanned(plan), 2);  // the two changed files
  EXPECT_EQ(EntriesOf(medium_), (std::vector<std::wstring>{L"SETUP", L"budget.xls"}));
  EXPECT_EQ(EntriesOf(medium_ + L"\\SETUP"), std::vector<std::wstring>{L"DATA"});
  EXPECT_EQ(EntriesOf(medium_ + L"\\SETUP\\DATA"), (std::vector<std::wstring>{L"grown.dat", L"same.dat"}));
}

// A manifest that does not read as one counts as none: the folder keeps all but the installer's
// own files and setup folders.
TEST_F(Sweeper, UnreadableManifestIsNone) {
  Touch(medium_ + L"\\Doorman.lst", "[INIT]\r\n");
  Touch(medium_ + L"\\notes.txt", "owner");
  const std::string hash(64, 'a');
  for (const std::string& text : {std::string("; Varnel medium manifest 2\r\n"),
                                  "; Varnel medium manifest 1\r\n" + hash + " 5 ..\\notes.txt\r\n",
                                  "; Varnel medium manifest 1\r\n" + hash + " 5 notes.txt"}) {
    Touch(medium_ + L"\\Medium.manifest", text);
    EXPECT_EQ(PlanFor(medium_, {}).scope, sweeper::Scope::InstallerFilesOnly) << text;
  }
}

// A medium copied loose beside the owner's files in a folder of its own (Documents\Work with the
// owner's budget and thesis), without a manifest: only the launcher, the remover, the list and the
// setup folders its list names go. The same for a folder that is protected, where also a folder
// the list names that is no setup folder, and a protected folder that a list names, stay.
TEST_F(Sweeper, LooseCopyKeepsWhatIsNotTheInstallers) {
  Touch(medium_ + L"\\Doorman.exe");
  Touch(medium_ + L"\\Doorman.lst", ListNaming({"SETUP\\STAGEHAND.EXE"}));
  Touch(medium_ + L"\\budget.xls", "owner");
  CreateDirectoryW((medium_ + L"\\Thesis").c_str(), nullptr);
  Touch(medium_ + L"\\Thesis\\chapter1.doc", "owner");
  MakeSetupFolder(medium_ + L"\\SETUP");
  EXPECT_EQ(sweeper::RemovePlanned(PlanFor(medium_, sweeper::ProtectedFolders())), 0);
  EXPECT_EQ(EntriesOf(medium_), (std::vector<std::wstring>{L"Thesis", L"budget.xls"}));
  EXPECT_TRUE(Exists(medium_ + L"\\Thesis\\chapter1.doc"));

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
                    "Documents\\STAGEHAND.EXE", "..\\outside\\STAGEHAND.EXE", "C:\\X\\STAGEHAND.EXE"}));
  MakeSetupFolder(loose + L"\\SETUP");
  CreateDirectoryW((loose + L"\\SETUP\\DATA").c_str(), nullptr);
  Touch(loose + L"\\SETUP\\DATA\\CODES.DAT");
  SetFileAttributesW((loose + L"\\SETUP\\DATA\\CODES.DAT").c_str(), FILE_ATTRIBUTE_READONLY);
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

  const sweeper::Plan plan = PlanFor(loose, protectedFolders);
  ASSERT_EQ(plan.scope, sweeper::Scope::InstallerFilesOnly);
  std::vector<std::wstring> planned = plan.setupFolders;
  for (auto& p : planned) p = p.substr(loose.size() + 1);
  std::sort(planned.begin(), planned.end());
  EXPECT_EQ(planned, (std::vector<std::wstring>{L"NESTED\\BIN", L"PREF", L"SETUP"}));

  EXPECT_EQ(sweeper::RemovePlanned(plan), 0);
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
  EXPECT_EQ(sweeper::RemovePlanned(plan), 0);
  EXPECT_FALSE(Exists(folder + L"\\Doorman.exe"));
  EXPECT_TRUE(Exists(folder + L"\\SWEEPER2.EXE"));  // not matched by D*.exe
  plan.target.pattern = L"*.*";
  EXPECT_EQ(sweeper::RemovePlanned(plan), 0);
  EXPECT_FALSE(Exists(folder + L"\\SWEEPER2.EXE"));
  EXPECT_TRUE(Exists(folder + L"\\notes.txt"));
  EXPECT_TRUE(Exists(folder + L"\\SETUP\\STAGEHAND.EXE"));
}

// Links made on the host (sweeplinks fixture). A manifest that lists files reached through links
// (with the very bytes found there) gets nothing behind a link deleted, and no link either; a
// folder without a manifest takes no setup folder that is a link or lies behind one, and a setup
// folder holding a link keeps the link and what it leads to.
TEST(SweeperLinks, NeverFollowed) {
  const std::wstring root = L"D:\\sweeplinks\\";
  for (const wchar_t* link : {L"medium\\dirlink", L"medium\\SETUP\\deep\\up",
                              L"loose\\SETUPLINK", L"loose\\VIA\\HOP", L"loose\\REAL\\inner"})
    ASSERT_TRUE(IsLink(root + link)) << "the host fixture made no link " << Narrow(link);

  WriteManifest(root + L"medium", {L"Doorman.lst", L"Doorman.exe", L"plain.txt", L"SETUP\\STAGEHAND.EXE",
                                   L"dirlink\\precious.dat", L"SETUP\\deep\\up\\STAGEHAND.EXE"});
  sweeper::Target medium;
  ASSERT_EQ(sweeper::ParseTarget(root + L"medium\\*.*", medium), sweeper::kDone);
  const sweeper::Plan whole = sweeper::MakePlan(medium, sweeper::ProtectedFolders());
  ASSERT_EQ(whole.scope, sweeper::Scope::Manifest);
  EXPECT_EQ(sweeper::RemovePlanned(whole), 0);
  for (const wchar_t* gone : {L"medium\\Doorman.lst", L"medium\\plain.txt", L"medium\\SETUP\\STAGEHAND.EXE",
                              L"medium\\Medium.manifest"})
    EXPECT_FALSE(Exists(root + gone)) << Narrow(gone);
  for (const wchar_t* kept : {L"medium\\dirlink", L"medium\\SETUP\\deep\\up"})
    EXPECT_TRUE(IsLink(root + kept)) << Narrow(kept);

  sweeper::Target loose;
  ASSERT_EQ(sweeper::ParseTarget(root + L"loose\\*.*", loose), sweeper::kDone);
  const sweeper::Plan own = sweeper::MakePlan(loose, {{root + L"loose", false}});
  ASSERT_EQ(own.scope, sweeper::Scope::InstallerFilesOnly);
  ASSERT_EQ(own.setupFolders, (std::vector<std::wstring>{root + L"loose\\REAL"}));
  EXPECT_EQ(sweeper::RemovePlanned(own), 1);  // REAL keeps its link, so REAL stays
  EXPECT_FALSE(Exists(root + L"loose\\Doorman.lst"));
  EXPECT_FALSE(Exists(root + L"loose\\REAL\\STAGEHAND.EXE"));
  EXPECT_TRUE(Exists(root + L"loose\\user.txt"));
  for (const wchar_t* kept : {L"loose\\SETUPLINK", L"loose\\VIA\\HOP", L"loose\\REAL\\inner"})
    EXPECT_TRUE(IsLink(root + kept)) << Narrow(kept);

  for (const wchar_t* kept : {L"outside\\precious.dat", L"outside\\STAGEHAND.EXE", L"outside\\Stagehand.lst"})
    EXPECT_TRUE(Exists(root + kept)) << Narrow(kept);
}

// A subfolder of a setup folder swapped for a link to a precious folder after the setup folder was
// listed and before the subfolder's turn: the link is not entered, and the precious folder keeps
// everything (the test build runs the swap between listing and deletion).
TEST(SweeperLinks, FolderSwappedForLinkMidway) {
  const std::wstring root = L"D:\\sweeplinks\\swap" + std::to_wstring(GetCurrentProcessId());
  const std::wstring precious = root + L"\\Precious";
  const std::wstring loose = root + L"\\loose";
  for (const auto& f : {root, precious, loose, loose + L"\\SETUP", loose + L"\\SETUP\\DATA"})
    ASSERT_TRUE(CreateDirectoryW(f.c_str(), nullptr)) << Narrow(f);
  Touch(precious + L"\\thesis.doc", "years of work");
  Touch(loose + L"\\Doorman.lst", ListNaming({"SETUP\\STAGEHAND.EXE"}));
  Touch(loose + L"\\SETUP\\STAGEHAND.EXE", "engine");
  Touch(loose + L"\\SETUP\\Stagehand.lst", "list");
  Touch(loose + L"\\SETUP\\DATA\\codes.dat", "codes");

  bool swapped = false;
  treedelete::afterListingForTest = [&](const std::wstring& folder) {
    if (swapped || folder != loose + L"\\SETUP") return;
    swapped = hostlinks::SwapForLink(folder, L"DATA", precious);
  };
  const sweeper::Plan plan = [&] {
    sweeper::Target t;
    EXPECT_EQ(sweeper::ParseTarget(loose + L"\\*.*", t), sweeper::kDone);
    return sweeper::MakePlan(t, {});
  }();
  ASSERT_EQ(plan.setupFolders, std::vector<std::wstring>{loose + L"\\SETUP"});
  const int leftOver = sweeper::RemovePlanned(plan);
  treedelete::afterListingForTest = nullptr;
  ASSERT_TRUE(swapped);
  EXPECT_EQ(leftOver, 1);  // the link
  EXPECT_TRUE(IsLink(loose + L"\\SETUP\\DATA"));
  EXPECT_EQ(ReadBytes(precious + L"\\thesis.doc"), "years of work");
  EXPECT_FALSE(Exists(loose + L"\\SETUP\\STAGEHAND.EXE"));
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

// The copy that outlives the launcher runs from a new folder in the temporary folder, under a name
// of its own for every start, that only the system and the administrators may enter. (The copy
// waits for this test program, its launcher, to end; it then finds its medium gone.)
TEST_F(Sweeper, CopyRunsFromAFolderOfItsOwn) {
  wchar_t temp[MAX_PATH + 1] = {};
  ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 0u);
  const auto before = EntriesOf(std::wstring(temp));
  Touch(medium_ + L"\\Doorman.lst", "[INIT]\r\n");
  ASSERT_EQ(RunSweeper(L"\"" + medium_ + L"\\*.*\" n"), static_cast<DWORD>(sweeper::kDone));
  ASSERT_EQ(RunSweeper(L"\"" + medium_ + L"\\*.*\" n"), static_cast<DWORD>(sweeper::kDone));
  std::vector<std::wstring> made;
  for (const auto& name : EntriesOf(std::wstring(temp)))
    if (std::find(before.begin(), before.end(), name) == before.end()) made.push_back(name);
  ASSERT_EQ(made.size(), 2u);
  for (const auto& name : made) {
    SCOPED_TRACE(Narrow(name));
    const std::wstring folder = std::wstring(temp) + name;
    EXPECT_EQ(name.size(), 9u + 32u);  // "SWEEPER2-" and 128 random bits
    EXPECT_EQ(GetFileAttributesW(folder.c_str()) & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT),
              static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(EntriesOf(folder), std::vector<std::wstring>{L"SWEEPER2.EXE"});
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    ASSERT_EQ(GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                    nullptr, &sd),
              static_cast<DWORD>(ERROR_SUCCESS));
    LPWSTR sddl = nullptr;
    ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                                     &sddl, nullptr));
    // Wine keeps no access rules of its own for a folder; Windows keeps these.
    if (!hostlinks::IsWine()) {
      EXPECT_EQ(std::wstring(sddl), L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)");
    }
    LocalFree(sddl);
    LocalFree(sd);
  }
  EXPECT_NE(made[0], made[1]);
}

}  // namespace
