// Doorman.exe driven like an operator on a sandbox medium on D:, with a recording stand-in for the
// setup engine and the other listed programs (recorder.cpp).
#include "tests/e2e/doorman/doorman_fixture.h"

namespace {

using namespace std::chrono_literals;
using namespace doormane2e;
using testfiles::Exists;
using testfiles::ReadBytes;
using testfiles::RemoveTree;
using testfiles::WriteBytes;


// The form as laid out, start mode 0, and a new install in the insurer edition: [COMMAND1] only,
// the setup engine started from its own folder with "00", the result file and step 1.
TEST_F(DoormanE2E, FormAndInsurerNewInstall) {
  PlaceProgram(L"SETUP1\\STAGEHAND.EXE", L"00");
  PlaceProgram(L"SETUP2\\STAGEHAND.EXE", L"00");
  PlaceProgram(L"SETUP3\\STAGEHAND.EXE", L"00");
  WriteResultFileFirst();
  WriteList(Init(L"MESS=一行目\r\nMESS=二行目\r\n") +
            L"[COMMAND2]\r\nEXEC=SETUP2\\STAGEHAND.EXE 1 K 1\r\n[COMMAND1]\r\nEXEC=SETUP1\\STAGEHAND.EXE 7 KEY 1\r\n"
            L"[COMMAND3]\r\nEXEC=SETUP3\\STAGEHAND.EXE\r\n");
  HWND form = StartDoorman();
  ASSERT_TRUE(form);

  RECT client{};
  GetClientRect(form, &client);
  EXPECT_EQ(client.right, 520);
  EXPECT_EQ(client.bottom, 421);
  const op::Box outer = op::BoundsOnScreen(form);
  EXPECT_EQ(outer.left, (GetSystemMetrics(SM_CXSCREEN) - outer.width) / 2);
  EXPECT_EQ(outer.top, (GetSystemMetrics(SM_CYSCREEN) - outer.height) / 2);
  struct Expect {
    const wchar_t* name;
    int left, top, width, height;
    const wchar_t* text;
    bool enabled, shown;
  } controls[] = {
      {L"Panel1", 56, 49, 409, 305, nullptr, true, true},
      {L"ListBox1", 16, 57, 377, 203, nullptr, true, true},
      {L"BtnNew", 16, 272, 113, 25, L"新規インストール", true, true},
      {L"BtnMnt", 149, 272, 113, 25, L"メンテインストール", true, true},
      {L"BtnCan", 283, 272, 113, 25, L"中止", true, true},
      {L"Panel2", 56, 360, 409, 33, nullptr, true, true},
      {L"RBtnH", 48, 8, 185, 17, L"保険者版（市区町村・国保組合）", true, true},
      {L"RBtnT", 272, 8, 89, 17, L"都道府県版", true, true},
  };
  for (const auto& c : controls) {
    HWND h = Control(form, c.name);
    ASSERT_TRUE(h) << text::ToAnsi(c.name);
    const op::Box b = op::BoundsInParent(h);
    EXPECT_EQ(b.left, c.left) << text::ToAnsi(c.name);
    EXPECT_EQ(b.top, c.top) << text::ToAnsi(c.name);
    EXPECT_EQ(b.width, c.width) << text::ToAnsi(c.name);
    EXPECT_EQ(b.height, c.height) << text::ToAnsi(c.name);
    if (c.text) {
      EXPECT_EQ(op::TextOf(h), c.text);
    }
    EXPECT_EQ(op::IsEnabled(h), c.enabled) << text::ToAnsi(c.name);
    EXPECT_EQ(op::IsShown(h), c.shown) << text::ToAnsi(c.name);
  }
  EXPECT_EQ(op::TextOf(Control(form, L"Label2")), L"テスト");
  EXPECT_EQ(op::ItemsOf(Control(form, L"ListBox1")), (std::vector<std::wstring>{L"一行目", L"二行目"}));
  EXPECT_TRUE(op::IsChecked(Control(form, L"RBtnH")));
  EXPECT_FALSE(op::IsChecked(Control(form, L"RBtnT")));

  ASSERT_TRUE(op::Click(Control(form, L"BtnNew")));
  const auto box = Answer();
  EXPECT_EQ(box.text, kDone);
  EXPECT_EQ(box.caption, L"Doorman");
  EXPECT_EQ(box.icon, op::BoxIcon::Information);
  EXPECT_EQ(Ended(), 0u);
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].commandLine, SetupLine(L"SETUP1\\STAGEHAND.EXE", L"00", 1));
  EXPECT_EQ(text::UpperAscii(calls[0].folder), text::UpperAscii(L"D:\\" + name_ + L"\\SETUP1"));
  // The result file was deleted first: the stale key 2 is gone.
  wchar_t stale[16] = {};
  GetPrivateProfileStringW(L"Cond", L"2", L"", stale, 16, resultFile_.c_str());
  EXPECT_STREQ(stale, L"");
}

// Prefectural edition: [COMMAND1] and [COMMAND3] in file order, whatever the order of the
// sections; setup steps counted across the flow; other programs run from the medium folder.
// While the flow runs, the buttons refuse presses.
TEST_F(DoormanE2E, PrefecturalNewInstallInFileOrder) {
  const std::wstring hold = L"D:\\" + name_ + L".hold";
  WriteBytes(hold, "");
  PlaceProgram(L"A\\STAGEHAND.EXE", L"00", hold);
  PlaceProgram(L"B\\STAGEHAND.EXE", L"01");
  PlaceProgram(L"TOOLS\\TOOL.EXE", L"none");
  WriteList(Init() + L"[COMMAND3]\r\nEXEC=A\\STAGEHAND.EXE\r\n[COMMAND2]\r\nEXEC=TOOLS\\TOOL.EXE two\r\n"
                     L"[COMMAND1]\r\nexec=TOOLS\\TOOL.EXE one  x\r\nRUN=TOOLS\\TOOL.EXE no\r\n"
                     L"[Command3]\r\nEXEC=B\\stagehand.exe 1 2 3 4\r\n");
  HWND form = StartDoorman();
  ASSERT_TRUE(form);
  ASSERT_TRUE(op::Click(Control(form, L"RBtnT")));
  ASSERT_TRUE(op::WaitUntil([&] { return op::IsChecked(Control(form, L"RBtnT")); }));
  ASSERT_TRUE(op::Click(Control(form, L"BtnNew")));
  ASSERT_TRUE(op::WaitUntil([&] { return Calls().size() == 1; }));
  // Mid-flow: the window is minimised and no button starts anything.
  EXPECT_TRUE(IsIconic(form));
  EXPECT_FALSE(op::Click(Control(form, L"BtnNew")));
  EXPECT_FALSE(op::Click(Control(form, L"BtnCan")));
  PostMessageW(Control(form, L"BtnMnt"), BM_CLICK, 0, 0);
  Sleep(500);
  EXPECT_EQ(Calls().size(), 1u);
  DeleteFileW(hold.c_str());

  EXPECT_EQ(Answer().text, kDone);
  EXPECT_EQ(Ended(), 0u);
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].commandLine, SetupLine(L"A\\STAGEHAND.EXE", L"00", 1));
  EXPECT_EQ(calls[1].commandLine, L"D:\\" + name_ + L"\\TOOLS\\TOOL.EXE one  x");
  EXPECT_EQ(text::UpperAscii(calls[1].folder), text::UpperAscii(L"D:\\" + name_));
  EXPECT_EQ(calls[2].commandLine, SetupLine(L"B\\stagehand.exe", L"00", 2));
}

// /new without /quiet: the form comes up and the flow starts by itself in the edition asked for;
// its boxes show as usual. The programs get the backup choice but not the unattended signal.
TEST_F(DoormanE2E, NewInstallStartsByItself) {
  const std::wstring env = L"D:\\" + name_ + L".env";
  cleanup_ = {env};
  PlaceProgram(L"S1\\STAGEHAND.EXE", L"00");
  PlaceProgram(L"S3\\STAGEHAND.EXE", L"00");
  WritePrivateProfileStringW(L"rec", L"env", env.c_str(), (medium_ + L"S1\\recorder.ini").c_str());
  WriteList(Init() + L"[COMMAND1]\r\nEXEC=S1\\STAGEHAND.EXE\r\n[COMMAND3]\r\nEXEC=S3\\STAGEHAND.EXE\r\n");
  const std::wstring deployLog = L"D:\\" + name_ + L".deploy.log";
  cleanup_.push_back(deployLog);
  doorman_ = op::Start(L"\"" + medium_ + L"Doorman.exe\" /new /edition:prefecture /drive:N: /log:" + deployLog, medium_);
  const auto box = Answer(30s);
  EXPECT_EQ(box.text, kDone);
  EXPECT_EQ(Ended(), 0u);
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].commandLine, SetupLine(L"S1\\STAGEHAND.EXE", L"N:\\", 1));
  EXPECT_EQ(calls[1].commandLine, SetupLine(L"S3\\STAGEHAND.EXE", L"N:\\", 2));
  EXPECT_EQ(FromUtf8(ReadBytes(env)), L"-|-|auto\n");
  EXPECT_NE(FromUtf8(ReadBytes(deployLog)).find(L"メッセージ（情報、Doorman）：インストールが完了しました。"), std::wstring::npos);
}

// Without switches the launcher decides for the programs it starts: unattended values left in
// the caller's environment do not reach them.
TEST_F(DoormanE2E, FormRunClearsInheritedUnattendedValues) {
  const std::wstring env = L"D:\\" + name_ + L".env";
  cleanup_ = {env};
  PlaceProgram(L"S\\STAGEHAND.EXE", L"00");
  WritePrivateProfileStringW(L"rec", L"env", env.c_str(), (medium_ + L"S\\recorder.ini").c_str());
  WriteList(Init() + L"[COMMAND1]\r\nEXEC=S\\STAGEHAND.EXE\r\n");
  SetEnvironmentVariableW(L"VARNEL_UNATTENDED", L"1");
  SetEnvironmentVariableW(L"VARNEL_BACKUP", L"yes");
  HWND form = StartDoorman();
  SetEnvironmentVariableW(L"VARNEL_UNATTENDED", nullptr);
  SetEnvironmentVariableW(L"VARNEL_BACKUP", nullptr);
  ASSERT_TRUE(form);
  ASSERT_TRUE(op::Click(Control(form, L"BtnNew")));
  EXPECT_EQ(Answer().text, kDone);
  EXPECT_EQ(Ended(), 0u);
  EXPECT_EQ(FromUtf8(ReadBytes(env)), L"-|-|-\n");
}

struct ResultCase {
  const char* name;
  std::vector<std::wstring> codes;  // one setup entry per code; "missing": its folder is absent
  const wchar_t* message;
};

class DoormanResults : public DoormanE2E, public testing::WithParamInterface<ResultCase> {};

// Codes not below "10" fail; "09" and "01" succeed; a setup engine that ran but left no code (it
// crashed, refused its command line) fails; an entry that never started leaves success alone;
// a garbage result file holds no code.
TEST_P(DoormanResults, FinalReport) {
  std::wstring list = Init() + L"[COMMAND1]\r\n";
  for (std::size_t i = 0; i < GetParam().codes.size(); ++i) {
    const std::wstring folder = L"S" + std::to_wstring(i);
    if (GetParam().codes[i] != L"missing") PlaceProgram(folder + L"\\STAGEHAND.EXE", GetParam().codes[i]);
    list += L"EXEC=" + folder + L"\\STAGEHAND.EXE\r\n";
  }
  WriteList(list);
  HWND form = StartDoorman();
  ASSERT_TRUE(form);
  ASSERT_TRUE(op::Click(Control(form, L"BtnNew")));
  const auto box = Answer();
  EXPECT_EQ(box.text, GetParam().message);
  EXPECT_EQ(box.icon, std::wstring(GetParam().message) == kDone ? op::BoxIcon::Information : op::BoxIcon::Stop);
  EXPECT_EQ(Ended(), (std::wstring(GetParam().message) == kDone ? 0u : 5u));
  std::size_t ran = 0;
  for (const auto& c : GetParam().codes) ran += (c != L"missing");
  EXPECT_EQ(Calls().size(), ran);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, DoormanResults,
    testing::Values(ResultCase{"Failure99", {L"00", L"99"}, kFailed},
                    ResultCase{"Cancelled09AndRefused01", {L"09", L"01"}, kDone},
                    ResultCase{"Code10", {L"10"}, kFailed},
                    ResultCase{"NoResultAfterRunning", {L"00", L"none"}, kFailed},
                    ResultCase{"GarbageResultFile", {L"garbage"}, kFailed},
                    ResultCase{"NeverStartedKeepsSuccess", {L"missing", L"00"}, kDone}),
    [](const auto& info) { return std::string(info.param.name); });

// A program that cannot be started shows its message; the other entries still run; no final
// report follows. An EXEC= of blanks names the medium folder, which cannot be started either.
TEST_F(DoormanE2E, ProgramThatCannotStart) {
  PlaceProgram(L"S\\STAGEHAND.EXE", L"00");
  PlaceProgram(L"TOOLS\\TOOL.EXE", L"none");
  WriteList(Init() + L"[COMMAND1]\r\nEXEC=S\\STAGEHAND.EXE\r\nEXEC=TOOLS\\MISSING.EXE /q\r\n"
                     L"EXEC=    \r\nEXEC=TOOLS\\TOOL.EXE\r\n");
  HWND form = StartDoorman();
  ASSERT_TRUE(form);
  ASSERT_TRUE(op::Click(Control(form, L"BtnNew")));
  const auto first = Answer();
  EXPECT_EQ(first.text, L"プログラムD:\\" + name_ + L"\\TOOLS\\MISSING.EXE /qを実行できません。");
  EXPECT_EQ(first.icon, op::BoxIcon::Stop);
  EXPECT_EQ(Answer().text, L"プログラムD:\\" + name_ + L"\\を実行できません。");
  EXPECT_EQ(Ended(), 5u);  // no final report
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].program, L"TOOL.EXE");
}

// A running program named by PG= blocks both buttons and hides the edition choice.
TEST_F(DoormanE2E, GuardedProgramBlocks) {
  const std::wstring hold = L"D:\\" + name_ + L".hold";
  WriteBytes(hold, "");
  PlaceProgram(L"RUN\\GUARDED.EXE", L"none", hold);
  op::Process guarded = op::Start(L"\"" + medium_ + L"RUN\\GUARDED.EXE\"", medium_);
  ASSERT_TRUE(guarded.Valid());
  ASSERT_TRUE(op::WaitUntil([&] { return Calls().size() == 1; }));
  WriteList(Init(L"PG=" + std::wstring(200, L'z') + L".exe\r\nPG=Guarded.exe\r\n") + L"[COMMAND1]\r\n");
  doorman_ = op::Start(L"\"" + medium_ + L"Doorman.exe\"", medium_);
  const auto box = Answer();
  EXPECT_EQ(box.text, L"Guarded.exe が実行中です。");
  EXPECT_EQ(box.caption, L"Doorman");
  EXPECT_EQ(box.icon, op::BoxIcon::Stop);
  HWND form = op::WaitForWindow({doorman_.Id(), L"Doorman", L""});
  ASSERT_TRUE(form);
  EXPECT_FALSE(op::IsEnabled(Control(form, L"BtnNew")));
  EXPECT_FALSE(op::IsEnabled(Control(form, L"BtnMnt")));
  EXPECT_FALSE(op::IsShown(Control(form, L"Panel2")));
  EXPECT_TRUE(op::Click(Control(form, L"BtnCan")));
  EXPECT_EQ(Ended(), 4u);
  DeleteFileW(hold.c_str());
  guarded.WaitForExit();
}

// The maintenance button without a product settings file warns and leaves the form as it was.
TEST_F(DoormanE2E, MaintenanceWithoutSettingsFile) {
  PlaceProgram(L"S\\STAGEHAND.EXE", L"00");
  WriteList(Init(L"MENTE=Y\r\n") + L"[COMMAND2]\r\nEXEC=S\\STAGEHAND.EXE 1 K 1\r\n");
  HWND form = StartDoorman();
  ASSERT_TRUE(form);
  ASSERT_TRUE(op::Click(Control(form, L"BtnMnt")));
  const auto box = Answer();
  EXPECT_EQ(box.text, L"Varnel.ini ファイルが見つかりません。");
  EXPECT_EQ(box.icon, op::BoxIcon::Warning);
  EXPECT_FALSE(IsIconic(form));
  EXPECT_TRUE(op::IsEnabled(Control(form, L"BtnNew")));
  EXPECT_TRUE(op::IsEnabled(Control(form, L"BtnMnt")));
  EXPECT_TRUE(op::Click(Control(form, L"BtnCan")));
  EXPECT_EQ(Ended(), 6u);
  EXPECT_TRUE(Calls().empty());
}

// Maintenance with MENTE=Y: the drive comes from the product settings file on D: (encoded as the
// setup engine encodes it); a required entry without a drive records "10" and fails the install.
TEST_F(DoormanE2E, MaintenanceDriveFromSettings) {
  CreateDirectoryW(L"D:\\VORNICK_SYS", nullptr);
  const std::wstring ini = L"D:\\VORNICK_SYS\\Varnel.ini";
  WriteBytes(ini, "[Button7]\r\nKEY=" + scrambler::ShiftBytes("/P:N:\\VARNEL", true) + "\r\n");
  PlaceProgram(L"S\\STAGEHAND.EXE", L"00");
  PlaceProgram(L"T\\STAGEHAND.EXE", L"00");
  WriteList(Init(L"mente=y\r\n") + L"[COMMAND1]\r\nEXEC=T\\STAGEHAND.EXE\r\n[COMMAND2]\r\n"
                                  L"EXEC=S\\STAGEHAND.EXE 7 KEY 1\r\nEXEC=T\\STAGEHAND.EXE 7 NOKEY 0\r\n"
                                  L"EXEC=T\\STAGEHAND.EXE 7 NOKEY 1\r\n");
  HWND form = StartDoorman();
  ASSERT_TRUE(form);
  ASSERT_TRUE(op::Click(Control(form, L"BtnMnt")));
  const auto box = Answer();
  EXPECT_EQ(box.text, kFailed);
  EXPECT_EQ(Ended(), 5u);
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].commandLine, SetupLine(L"S\\STAGEHAND.EXE", L"N:\\", 1));
  wchar_t code[16] = {};
  GetPrivateProfileStringW(L"COND", L"2", L"", code, 16, resultFile_.c_str());
  EXPECT_STREQ(code, L"10");
  RemoveTree(L"D:\\VORNICK_SYS");
}

std::string Utf8(const std::wstring& s) {
  std::string out(s.size() * 3, '\0');
  out.resize(WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(),
                                 static_cast<int>(out.size()), nullptr, nullptr));
  return out;
}

// Writes folder's Medium.manifest (as lstcheck --write-manifest does), listing every file below it,
// so that the remover deletes the medium whole.
void ListFiles(const std::wstring& folder, const std::wstring& relative, std::vector<manifest::Entry>& out) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + relative + L"*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      ListFiles(folder, relative + name + L"\\", out);
    } else {
      const std::string bytes = ReadBytes(folder + relative + name);
      sha256::Hasher h;
      h.Add(bytes.data(), bytes.size());
      out.push_back({sha256::ToHex(h.Finish()), bytes.size(), Utf8(relative + name)});
    }
  } while (FindNextFileW(find, &data));
  FindClose(find);
}

void WriteManifestOf(const std::wstring& folder) {
  std::vector<manifest::Entry> entries;
  ListFiles(folder, L"", entries);
  WriteBytes(folder + L"Medium.manifest", manifest::Format(entries));
}

// DEL=Y: after the report the remover deletes the medium its manifest lists once the launcher has
// ended, leaving everything outside it alone.
TEST_F(DoormanE2E, RemoverEmptiesTheMedium) {
  PlaceProgram(L"S\\STAGEHAND.EXE", L"00");
  ASSERT_TRUE(CopyFileW(BuildPath(SWEEPER_EXE).c_str(), (medium_ + L"SWEEPER2.EXE").c_str(), FALSE));
  WriteBytes(medium_ + L"readonly.txt", "x");
  SetFileAttributesW((medium_ + L"readonly.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  const std::wstring outside = L"D:\\" + name_ + L".outside";
  WriteBytes(outside, "keep");
  WriteList(Init(L"DEL=Y\r\n") + L"[COMMAND1]\r\nEXEC=S\\STAGEHAND.EXE\r\n");
  WriteManifestOf(medium_);
  HWND form = StartDoorman();
  ASSERT_TRUE(form);
  ASSERT_TRUE(op::Click(Control(form, L"BtnNew")));
  EXPECT_EQ(Answer().text, kDone);
  EXPECT_EQ(Ended(), 0u);
  const bool emptied = op::WaitUntil(
      [&] {
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileW((medium_ + L"*").c_str(), &data);
        int entries = 0;
        if (find != INVALID_HANDLE_VALUE) {
          do entries += (wcscmp(data.cFileName, L".") != 0 && wcscmp(data.cFileName, L"..") != 0);
          while (FindNextFileW(find, &data));
          FindClose(find);
        }
        return entries == 0;
      },
      30s);
  EXPECT_TRUE(emptied);
  EXPECT_TRUE(Exists(medium_));  // the folder itself stays
  EXPECT_TRUE(Exists(outside));
  EXPECT_EQ(Calls().size(), 1u);
  DeleteFileW(outside.c_str());
}

int EntriesIn(const std::wstring& folder) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"*").c_str(), &data);
  int entries = 0;
  if (find != INVALID_HANDLE_VALUE) {
    do entries += (wcscmp(data.cFileName, L".") != 0 && wcscmp(data.cFileName, L"..") != 0);
    while (FindNextFileW(find, &data));
    FindClose(find);
  }
  return entries;
}

// A start folder with a blank: the remover's path and pattern go in double quotes, so only our
// remover runs (it empties the medium) and the decoy D:\<name>.exe, where CreateProcess would look
// first for the unquoted path, never does.
TEST_F(DoormanE2E, RemoverFromFolderWithBlank) {
  const std::wstring spaced = L"D:\\" + name_ + L" My Setup\\";
  const std::wstring decoy = L"D:\\" + name_ + L".exe";
  cleanup_ = {spaced, decoy, L"D:\\recorder.ini"};
  ASSERT_TRUE(CreateDirectoryW(spaced.c_str(), nullptr));
  ASSERT_TRUE(CopyFileW(BuildPath(RECORDER_EXE).c_str(), decoy.c_str(), FALSE));
  WritePrivateProfileStringW(L"rec", L"log", log_.c_str(), L"D:\\recorder.ini");
  ASSERT_TRUE(CopyFileW(BuildPath(DOORMAN_EXE).c_str(), (spaced + L"Doorman.exe").c_str(), FALSE));
  ASSERT_TRUE(CopyFileW(BuildPath(SWEEPER_EXE).c_str(), (spaced + L"SWEEPER2.EXE").c_str(), FALSE));
  WriteBytes(spaced + L"Doorman.lst", text::ToAnsi(Init(L"DEL=Y\r\n") + L"[COMMAND1]\r\n"));
  WriteManifestOf(spaced);
  doorman_ = op::Start(L"\"" + spaced + L"Doorman.exe\"", spaced);
  HWND form = op::WaitForWindow({doorman_.Id(), L"Doorman", L""});
  ASSERT_TRUE(form);
  ASSERT_TRUE(op::Click(Control(form, L"BtnNew")));
  EXPECT_EQ(Answer().text, kDone);
  EXPECT_EQ(Ended(), 0u);
  EXPECT_TRUE(op::WaitUntil([&] { return EntriesIn(spaced) == 0; }, 30s));
  EXPECT_TRUE(Calls().empty()) << text::ToAnsi(Calls().empty() ? L"" : Calls()[0].commandLine);
}

// On a CD-ROM the remover refuses the job, as there is nothing it may delete there: the install
// completed, so the launcher reports it so (exit code 0); the medium stays as it is. Its other
// refusals still count as a failed removal (the flow tests).
TEST_F(DoormanE2E, ReadOnlyMediumCompletes) {
  const std::wstring cd = L"E:\\" + name_ + L"\\";
  cleanup_ = {cd};
  ASSERT_TRUE(CreateDirectoryW(cd.c_str(), nullptr));
  ASSERT_TRUE(CopyFileW(BuildPath(DOORMAN_EXE).c_str(), (cd + L"Doorman.exe").c_str(), FALSE));
  ASSERT_TRUE(CopyFileW(BuildPath(SWEEPER_EXE).c_str(), (cd + L"SWEEPER2.EXE").c_str(), FALSE));
  WriteBytes(cd + L"Doorman.lst", text::ToAnsi(Init(L"DEL=Y\r\n") + L"[COMMAND1]\r\n"));
  doorman_ = op::Start(L"\"" + cd + L"Doorman.exe\"", cd);
  HWND form = op::WaitForWindow({doorman_.Id(), L"Doorman", L""});
  ASSERT_TRUE(form);
  ASSERT_TRUE(op::Click(Control(form, L"BtnNew")));
  const auto box = Answer();
  EXPECT_EQ(box.text, kDone);
  EXPECT_EQ(box.icon, op::BoxIcon::Information);
  EXPECT_EQ(Ended(), 0u);
  EXPECT_EQ(EntriesIn(cd), 3);
}

// The installer copied loose onto a shell folder (the all-users desktop of the test prefix) and
// run with DEL=Y: the launcher, the remover, the list and the setup folder go; the owner's files
// and folders on the desktop stay.
TEST_F(DoormanE2E, LooseCopyOnTheDesktopKeepsTheOwnersFiles) {
  PWSTR found = nullptr;
  ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_PublicDesktop, 0, nullptr, &found)));
  const std::wstring desktop = std::wstring(found) + L"\\";
  CoTaskMemFree(found);
  // The user's own desktop of the prefix may lead into the host's home folder; this one is real.
  const DWORD kind = GetFileAttributesW(desktop.c_str());
  ASSERT_TRUE(kind != INVALID_FILE_ATTRIBUTES && !(kind & FILE_ATTRIBUTE_REPARSE_POINT));
  for (const wchar_t* file : {L"Doorman.exe", L"Doorman.lst", L"SWEEPER2.EXE"})
    ASSERT_FALSE(Exists(desktop + file)) << "left on the desktop: " << text::ToAnsi(file);

  const std::wstring setup = desktop + name_ + L"SETUP\\";
  const std::wstring owner = desktop + name_ + L"-report.txt";
  const std::wstring ownerFolder = desktop + name_ + L"-photos\\";
  cleanup_ = {setup, owner, ownerFolder};
  for (const wchar_t* file : {L"Doorman.exe", L"Doorman.lst", L"SWEEPER2.EXE"}) cleanup_.push_back(desktop + file);
  ASSERT_TRUE(CreateDirectoryW(setup.c_str(), nullptr));
  ASSERT_TRUE(CopyFileW(BuildPath(RECORDER_EXE).c_str(), (setup + L"STAGEHAND.EXE").c_str(), FALSE));
  WritePrivateProfileStringW(L"rec", L"log", log_.c_str(), (setup + L"recorder.ini").c_str());
  WritePrivateProfileStringW(L"rec", L"code", L"00", (setup + L"recorder.ini").c_str());
  WriteBytes(setup + L"Stagehand.lst", "[SETUP]\r\n");
  WriteBytes(owner, "owner");
  ASSERT_TRUE(CreateDirectoryW(ownerFolder.c_str(), nullptr));
  WriteBytes(ownerFolder + L"a.jpg", "jpg");
  ASSERT_TRUE(CopyFileW(BuildPath(DOORMAN_EXE).c_str(), (desktop + L"Doorman.exe").c_str(), FALSE));
  ASSERT_TRUE(CopyFileW(BuildPath(SWEEPER_EXE).c_str(), (desktop + L"SWEEPER2.EXE").c_str(), FALSE));
  // The setup entry as the launcher runs it: relative to the folder it starts from.
  WriteBytes(desktop + L"Doorman.lst",
             text::ToAnsi(Init(L"DEL=Y\r\n") + L"[COMMAND1]\r\nEXEC=" + name_ + L"SETUP\\STAGEHAND.EXE\r\n"));

  doorman_ = op::Start(L"\"" + desktop + L"Doorman.exe\"", desktop);
  HWND form = op::WaitForWindow({doorman_.Id(), L"Doorman", L""});
  ASSERT_TRUE(form);
  ASSERT_TRUE(op::Click(Control(form, L"BtnNew")));
  EXPECT_EQ(Answer().text, kDone);
  EXPECT_EQ(Ended(), 0u);
  EXPECT_TRUE(op::WaitUntil([&] { return !Exists(desktop + L"Doorman.exe") && !Exists(setup); }, 30s));
  EXPECT_EQ(Calls().size(), 1u);
  for (const wchar_t* file : {L"Doorman.lst", L"SWEEPER2.EXE"}) EXPECT_FALSE(Exists(desktop + file));
  EXPECT_TRUE(Exists(owner));
  EXPECT_TRUE(Exists(ownerFolder + L"a.jpg"));
  EXPECT_TRUE(Exists(desktop));
}

}  // namespace
