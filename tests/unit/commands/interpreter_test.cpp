// The command interpreter over real files, profile files and processes.
#include "setup/commands/interpreter.h"

#include <gtest/gtest.h>

#include <optional>

#include "common/profile.h"
#include "common/scrambler.h"
#include "fake_operator.h"
#include "links.h"
#include "sandbox.h"
#include "setup/commands/shortcuts.h"
#include "common/text.h"
#include "tests/support/small_drive.h"

namespace {

using cmdtest::Exists;
using cmdtest::ReadBytes;
using cmdtest::Sandbox;

class Interpreter : public testing::Test {
 protected:
  Interpreter() {
    folders.source = box.Folder(L"src");
    folders.install = box.Folder(L"inst");
    folders.settingsFile = box[L"Varnel.ini"];
    macros.values[setup::kDP] = folders.source.substr(0, folders.source.size() - 1);
    macros.values[setup::kD] = L"D:";
    macros.values[setup::kID] = L"D:";
    macros.values[setup::kI] = folders.install.substr(0, folders.install.size() - 1);
    macros.values[setup::kKL] = L"";
    macros.values[setup::kCH] = L"F:";
  }

  bool Run(const std::vector<std::wstring>& entries) {
    installlog::LogFile log;
    std::wstring ignored;
    EXPECT_TRUE(installlog::InstallLog(log, 1, L"", folders.install, ignored));
    commands::CommandContext context{entries, folders, macros, menuIconFlag, log, ui, pending};
    const bool ok = commands::RunCommands(context);
    installlog::InstallLog(log, 3, L"", folders.install, ignored);
    return ok;
  }

  // The lines of the install log, converted back from the ANSI code page.
  std::vector<std::wstring> LogLines() {
    const std::string bytes = ReadBytes(folders.install + L"Stagehand.log");
    std::vector<std::wstring> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
      const std::string line = bytes.substr(start, end - start);
      std::wstring wide(line.size() + 1, L'\0');
      wide.resize(MultiByteToWideChar(CP_ACP, 0, line.data(), static_cast<int>(line.size()), wide.data(),
                                      static_cast<int>(wide.size())));
      lines.push_back(wide);
    }
    return lines;
  }

  std::wstring ChildPath() const { return cmdtest::ProgramFolder() + L"commands_child.exe"; }

  Sandbox box;
  setup::RunFolders folders;
  setup::MacroTable macros;
  bool menuIconFlag = true;
  fakes::FakeOperator ui;
  std::wstring pending;
};

// Plain form completes paths; the name matches in any case; every entry with "=" is logged as
// expanded, before it runs; check commands and unknown names do nothing else.
TEST_F(Interpreter, RunsAndLogsEveryEntry) {
  box.Write(L"src\\a.dat", "A");
  box.Write(L"src\\b.dat", "B");
  const std::vector<std::wstring> entries = {
      L"COPY=sub\\a.dat",
      L"Copy=$DP\\b.dat,$I\\b2.dat",
      L"no equals sign here",
      L"Search=Drive",
      L"DiskSpace=100",
      L"Copy =a.dat",
      L"Frobnicate=whatever",
      L"Pause=$CH ok",
  };
  ASSERT_TRUE(Run(entries)) << std::string(pending.begin(), pending.end());
  EXPECT_EQ(ReadBytes(folders.install + L"a.dat"), "A");
  EXPECT_EQ(ReadBytes(folders.install + L"b2.dat"), "B");
  const std::vector<std::wstring> expected = {
      L"COPY=sub\\a.dat", L"Copy=" + folders.source + L"b.dat," + folders.install + L"b2.dat",
      L"Search=Drive",    L"DiskSpace=100",
      L"Copy =a.dat",     L"Frobnicate=whatever",
      L"Pause=$CH ok",
  };
  EXPECT_EQ(LogLines(), expected);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, L"$CH ok");
  EXPECT_EQ(ui.messages[0].caption, L"Stagehand");
  EXPECT_EQ(ui.messages[0].flags, unsigned{MB_OKCANCEL | MB_ICONWARNING});
  EXPECT_FALSE(ui.statusVisible) << "the status panel is hidden after each entry";
}

// The first failure ends the run; later entries are neither logged nor run. The pending message
// is the command's, or stays as it was where the command has none.
TEST_F(Interpreter, FirstFailureStops) {
  box.Write(L"src\\a.dat", "A");
  const std::wstring longName(300, L'n');
  const struct {
    const char* what;
    std::wstring failing;
    std::optional<std::wstring> message;  // nullopt: left unchanged
  } cases[] = {
      {"macro-form Copy without comma", L"Copy=$DP\\a.dat", L"*"},
      {"dollar sign without macro", L"Copy=a$.dat", L"*"},
      {"Copy with a 300-character name", L"Copy=" + longName, L"*"},
      {"CopyA without comma", L"CopyA=a.dat", L"(" + folders.source + L")"},
      {"Delete of a missing file", L"Delete=none.dat", std::nullopt},
      {"Delete with an empty path", L"Delete=", std::nullopt},
      {"DelHolder of a missing folder", L"DelHolder=nofolder",
       folders.install + L"nofolder ホルダの削除に失敗しました。"},
      {"DelHolder naming an empty macro", L"DelHolder=$KL", L" ホルダの削除に失敗しました。"},
      {"Exec of a missing program", L"Exec=nothere.exe", L"プログラム" + folders.install + L"nothere.exe" + L"を実行できません。"},
      {"Exec in a missing folder", L"Exec=$I\\nofolder\\x.exe",
       L"ホルダ" + folders.install + L"nofolder\\に移動できません。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    pending = L"unchanged";
    EXPECT_FALSE(Run({c.failing, L"Copy=a.dat"}));
    if (!c.message) EXPECT_EQ(pending, L"unchanged");
    else if (*c.message == L"*") EXPECT_NE(pending, L"unchanged");
    else EXPECT_EQ(pending.substr(0, c.message->size()), *c.message);
    EXPECT_EQ(LogLines().size(), 1u);
    EXPECT_FALSE(Exists(folders.install + L"a.dat"));
  }
}

TEST_F(Interpreter, PauseCancelStopsWithPendingUnchanged) {
  box.Write(L"src\\a.dat", "A");
  ui.answers = {IDOK, IDCANCEL};
  EXPECT_FALSE(Run({L"Pause=first", L"Pause=second", L"Copy=a.dat"}));
  EXPECT_TRUE(pending.empty());
  EXPECT_EQ(ui.messages.size(), 2u);
  EXPECT_FALSE(Exists(folders.install + L"a.dat"));
}

// DelHolder removes the folder with its files and subfolders; a hidden file keeps it, and the
// failure names the folder's full path.
TEST_F(Interpreter, DelHolderRemovesTreeOrNamesTheFolder) {
  box.Write(L"inst\\old\\a.txt", "a");
  box.Write(L"inst\\old\\s\\b.txt", "b");
  ASSERT_TRUE(Run({L"DelHolder=old"}));
  EXPECT_FALSE(Exists(folders.install + L"old"));

  const std::wstring hidden = box.Write(L"inst\\keep\\s\\h.txt", "h");
  SetFileAttributesW(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN);
  box.Write(L"inst\\keep\\s\\plain.txt", "p");
  EXPECT_FALSE(Run({L"DelHolder=$I\\keep"}));
  EXPECT_EQ(pending, folders.install + L"keep ホルダの削除に失敗しました。");
  EXPECT_TRUE(Exists(hidden));
  EXPECT_FALSE(Exists(folders.install + L"keep\\s\\plain.txt"));
}

// A drive or share root is never emptied, however the path is written: the full path decides.
// The sandbox on S: lies right below the root, so ".." from it is the root as well.
TEST_F(Interpreter, DelHolderRefusesADriveRoot) {
  VARNEL_REQUIRE_SMALL_DRIVE();
  Sandbox onS(L"S:\\");
  onS.Folder(L"sub");
  // A file beside the sandbox, in a folder the install log does not hold open: emptying the root
  // would reach it.
  const std::wstring beside = L"S:\\delholder_witness_" + std::to_wstring(GetCurrentProcessId()) + L"\\";
  CreateDirectoryW(beside.c_str(), nullptr);
  const std::wstring witness = beside + L"witness.txt";
  CloseHandle(CreateFileW(witness.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  ASSERT_TRUE(Exists(witness));
  folders.install = onS.Root();
  macros.values[setup::kID] = L"S:";
  macros.values[setup::kI] = onS.Root().substr(0, onS.Root().size() - 1);
  const std::wstring entries[] = {
      L"DelHolder=$ID",          L"DelHolder=$ID\\",       L"DelHolder=$ID\\.",
      L"DelHolder=$ID.",         L"DelHolder=$ID/",         L"DelHolder=$ID\\sub\\..",
      L"DelHolder=$ID\\sub\\..\\", L"DelHolder=..",           L"DelHolder=sub\\..\\..",
      L"DelHolder=$I\\..",       L"DelHolder=$I\\.\\..\\.",  L"DelHolder=$KL\\\\?\\S:\\",
      L"DelHolder=$KL\\\\?\\S:\\sub\\..", L"DelHolder=$KL\\\\.\\S:", L"DelHolder=$KL\\\\srv\\share\\sub\\..",
      L"DelHolder=$KL\\\\srv\\share\\",
  };
  for (const std::wstring& entry : entries) {
    SCOPED_TRACE(text::ToAnsi(entry));
    ui.statuses.clear();
    // The log stays on D:, so no open file on S: stops a deletion that wrongly started.
    const std::vector<std::wstring> one = {entry};
    {
      installlog::LogFile log;
      ASSERT_TRUE(installlog::InstallLog(log, installlog::kLogOpen, L"", box.Root(), pending));
      commands::CommandContext context{one, folders, macros, menuIconFlag, log, ui, pending};
      EXPECT_FALSE(commands::RunCommands(context));
    }
    const std::string logged = ReadBytes(box[L"Stagehand.log"]);
    const std::wstring written = text::FromAnsi(logged.substr(0, logged.find("\r\n"))).substr(10);
    const std::wstring plain = entry.find(L'$') == std::wstring::npos ? folders.install : L"";
    EXPECT_EQ(pending, plain + written + L" ホルダの削除に失敗しました。");
    EXPECT_TRUE(ui.statuses.empty()) << "a deletion started";
    EXPECT_TRUE(Exists(witness));
  }
  cmdtest::RemoveTree(beside);
}

// The full path is what gets deleted: a folder reached through "." and ".." below the install
// folder goes like one written plainly.
TEST_F(Interpreter, DelHolderRemovesAFolderWrittenWithDots) {
  box.Write(L"inst\\old\\a.txt", "a");
  box.Write(L"inst\\keep\\k.txt", "k");
  ASSERT_TRUE(Run({L"DelHolder=keep\\..\\.\\old\\"})) << text::ToAnsi(pending);
  EXPECT_FALSE(Exists(folders.install + L"old"));
  EXPECT_TRUE(Exists(folders.install + L"keep\\k.txt"));
}

// Exec runs the program in the folder part of its command line and waits for it.
TEST_F(Interpreter, ExecRunsInItsFolder) {
  wchar_t saved[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, saved);
  ASSERT_TRUE(CopyFileW(ChildPath().c_str(), (folders.install + L"child.exe").c_str(), FALSE));
  ASSERT_TRUE(Run({L"Exec=child.exe report.txt"})) << std::string(pending.begin(), pending.end());
  const std::string raw = ReadBytes(folders.install + L"report.txt");
  ASSERT_NE(raw, "<missing>");
  const std::wstring report(reinterpret_cast<const wchar_t*>(raw.data()), raw.size() / 2);
  EXPECT_NE(report.find(L"console=0"), std::wstring::npos);
  const std::wstring expectedCwd = folders.install.substr(0, folders.install.size() - 1);
  EXPECT_NE(report.find(L"cwd=" + expectedCwd), std::wstring::npos) << std::string(report.begin(), report.end());
  EXPECT_TRUE(ui.topmost);
  SetCurrentDirectoryW(saved);
}

// Ini writes the scrambled value that DecodeValue reads back; without two commas it does nothing.
TEST_F(Interpreter, IniWritesAnEncodedValue) {
  ASSERT_TRUE(Run({L"Ini=1,20240101,/P:D:\\VARNEL", L"Ini=7,onlykey", L"Ini=01,k,値"}));
  const std::wstring stored = profile::ReadProfileText(folders.settingsFile, L"Button1", L"20240101");
  EXPECT_NE(stored, L"/P:D:\\VARNEL") << "stored scrambled";
  EXPECT_EQ(scrambler::DecodeValue(stored), L"/P:D:\\VARNEL");
  EXPECT_EQ(scrambler::DecodeValue(profile::ReadProfileText(folders.settingsFile, L"Button01", L"k")), L"値");
  EXPECT_EQ(profile::ReadProfileText(folders.settingsFile, L"Button7", std::nullopt), L"");
}

// DelIni removes the keys that sort at or before KEY, ordinally (10 sorts between 1 and 2).
TEST_F(Interpreter, DelIniRemovesKeysUpToKey) {
  const struct {
    const wchar_t* entry;
    const wchar_t* remaining;
  } cases[] = {
      {L"DelIni=1,2", L"3"},
      {L"DelIni=1,10", L"2 3"},
      {L"DelIni=1,0", L"1 2 3"},
      {L"DelIni=1", L"1 2 3"},
      {L"DelIni=9,5", L"1 2 3"},
  };
  for (const auto& c : cases) {
    DeleteFileW(folders.settingsFile.c_str());
    for (const wchar_t* k : {L"1", L"2", L"3"}) profile::WriteProfileText(folders.settingsFile, L"Button1", k, L"v");
    ASSERT_TRUE(Run({c.entry})) << c.entry;
    const std::wstring names = profile::ReadProfileText(folders.settingsFile, L"Button1", std::nullopt);
    std::wstring joined;
    for (wchar_t ch : names) joined += ch == L'\0' ? L' ' : ch;
    while (!joined.empty() && joined.back() == L' ') joined.pop_back();
    EXPECT_EQ(joined, c.remaining) << c.entry;
  }
}

// CopyA appends SOURCE to the end of DESTINATION. Plain form keeps the folders written on both
// sides (unlike Copy) below the source and install folders; macro form takes the paths whole.
TEST_F(Interpreter, CopyAAppendsInBothForms) {
  box.Write(L"src\\add.txt", "+add");
  box.Write(L"src\\parts\\more.txt", "+more");
  const std::wstring conf = box.Write(L"inst\\conf.txt", std::string("conf\x1A"));
  const std::wstring deep = box.Write(L"inst\\etc\\deep.txt", "deep");
  const std::wstring elsewhere = box.Write(L"other\\x.txt", "x");
  // Same names on the wrong side, so a swapped completion would append other bytes.
  box.Write(L"inst\\add.txt", "WRONG");
  box.Write(L"src\\conf.txt", "WRONG");
  ASSERT_TRUE(Run({L"CopyA=add.txt,conf.txt", L"CopyA=parts\\more.txt,etc\\deep.txt",
                   L"CopyA=$DP\\parts\\more.txt," + elsewhere, L"copya=add.txt,conf.txt"}))
      << text::ToAnsi(pending);
  EXPECT_EQ(ReadBytes(conf), "conf+add+add");
  EXPECT_EQ(ReadBytes(deep), "deep+more");
  EXPECT_EQ(ReadBytes(elsewhere), "x+more");
  EXPECT_EQ(ReadBytes(folders.install + L"add.txt"), "WRONG");
  EXPECT_EQ(ui.statuses.at(0), std::make_pair(int{setup::kStatusCopyFile}, conf + L" （追加）"));
}

// Vmnu copies SOURCE to DESTINATION and points the menu shortcut at the copy; with the menu icon
// flag off only the Programs menu gets it.
TEST_F(Interpreter, VmnuCopiesAndLinksTheCopy) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  std::wstring desktop = shortcuts::GetSpecialFolder(shortcuts::kCommonDesktop, nullptr);
  if (desktop.empty()) desktop = shortcuts::GetSpecialFolder(shortcuts::kUserDesktop, nullptr);
  std::wstring programs = shortcuts::GetSpecialFolder(shortcuts::kCommonPrograms, nullptr);
  if (programs.empty()) programs = shortcuts::GetSpecialFolder(shortcuts::kUserPrograms, nullptr);
  const std::wstring desktopLink = desktop + L"\\Varnel メニュー.lnk";
  const std::wstring programsLink = programs + L"\\Varnel メニュー.lnk";
  DeleteFileW(desktopLink.c_str());
  DeleteFileW(programsLink.c_str());

  box.Write(L"src\\menu.exe", "MZ menu");
  const bool ok = Run({L"Vmnu=$DP\\menu.exe,$I\\menu.exe"});
  const auto onDesktop = cmdtest::ReadLink(desktopLink);
  const auto inPrograms = cmdtest::ReadLink(programsLink);
  menuIconFlag = false;
  const bool okWithoutIcon = Run({L"Vmnu=$DP\\menu.exe,$I\\menu2.exe"});
  const bool desktopKept = Exists(desktopLink);
  const auto secondInPrograms = cmdtest::ReadLink(programsLink);
  DeleteFileW(desktopLink.c_str());
  DeleteFileW(programsLink.c_str());
  CoUninitialize();

  ASSERT_TRUE(ok) << text::ToAnsi(pending);
  EXPECT_EQ(ReadBytes(folders.install + L"menu.exe"), "MZ menu");
  ASSERT_TRUE(onDesktop.has_value());
  ASSERT_TRUE(inPrograms.has_value());
  EXPECT_EQ(onDesktop->target, folders.install + L"menu.exe");
  EXPECT_EQ(inPrograms->target, folders.install + L"menu.exe");
  ASSERT_TRUE(okWithoutIcon);
  EXPECT_FALSE(desktopKept);
  ASSERT_TRUE(secondInPrograms.has_value());
  EXPECT_EQ(secondInPrograms->target, folders.install + L"menu2.exe");
}

// Vmnu without a comma does nothing, not even the copy; with a failed copy it fails.
TEST_F(Interpreter, VmnuArguments) {
  EXPECT_TRUE(Run({L"Vmnu=$DP\\menu.exe"}));
  EXPECT_EQ(ui.statuses.size(), 0u);
  EXPECT_FALSE(Run({L"Vmnu=$DP\\absent.exe,$I\\menu.exe"}));
  EXPECT_FALSE(pending.empty());
}

// A log that cannot be written stops the run before the entry runs.
TEST_F(Interpreter, LogFailureStops) {
  box.Write(L"src\\a.dat", "A");
  installlog::LogFile closed;
  const std::vector<std::wstring> entries = {L"Copy=a.dat"};
  commands::CommandContext context{entries, folders, macros, menuIconFlag, closed, ui, pending};
  EXPECT_FALSE(commands::RunCommands(context));
  EXPECT_EQ(pending.rfind(L"ログファイルエラー:", 0), 0u);
  EXPECT_FALSE(Exists(folders.install + L"a.dat"));
}

}  // namespace
