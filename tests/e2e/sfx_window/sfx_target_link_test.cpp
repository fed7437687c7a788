// The restore's target, or a folder above it, swapped for a link between backup and restore (a
// user who may change the folder that the backup recorded): the program refuses as it does a link
// below the target, with or without its window, and writes nothing where the link leads.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "operator.h"
#include "unlha_fixture.h"

namespace {

using namespace unlhatest;

constexpr wchar_t kCaption[] = L"LZH 自己解凍";
const std::wstring kSwapRoot = L"D:\\sfxswap\\";  // made by the host's watcher (swap_for_link.sh)

// Asks the host's watcher to swap the folder below D:\sfxswap for a link to D:\sfxswap\protected.
bool SwapForLink(const std::string& utf8Below) {
  DeleteFileW((kSwapRoot + L"swapped").c_str());
  WriteBytes(kSwapRoot + L"request.tmp", Bytes(utf8Below.begin(), utf8Below.end()));
  if (!MoveFileW((kSwapRoot + L"request.tmp").c_str(), (kSwapRoot + L"request").c_str())) return false;
  for (int i = 0; i < 200 && !Exists(kSwapRoot + L"swapped"); ++i) Sleep(100);
  const std::optional<Bytes> said = ReadBytes(kSwapRoot + L"swapped");
  return said && said->size() >= 2 && (*said)[0] == 'o' && (*said)[1] == 'k';
}

// Every entry of the protected folder, its files with their bytes: only keep.txt may be there.
void ExpectProtectedUntouched() {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW((kSwapRoot + L"protected\\*").c_str(), &found);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  do {
    if (found.cFileName[0] != L'.') names.push_back(found.cFileName);
  } while (FindNextFileW(h, &found));
  FindClose(h);
  EXPECT_EQ(names, std::vector<std::wstring>{L"keep.txt"}) << "written through the link";
  EXPECT_TRUE(ReadBytes(kSwapRoot + L"protected\\keep.txt") == (Bytes{'p', 'r', 'e', 'c', 'i', 'o', 'u', 's', '\n'}));
}

struct LinkCase {
  const wchar_t* recorded;  // below D:\sfxswap: the folder the backup was made of
  const char* swapped;      // below D:\sfxswap: the folder that becomes a link (UTF-8, "/")
  const wchar_t* refused;   // below D:\sfxswap: the folder the message names
};

// The recorded folder itself, and a folder two levels above it (the restore would create the
// missing levels below the link).
constexpr LinkCase kCases[] = {
    {L"tgt1", "tgt1", L"tgt1"},
    {L"up2\\mid\\tgt2", "up2", L"up2"},
};

TEST(SfxTargetLink, ATargetOrAFolderAboveSwappedForALinkIsRefused) {
  ASSERT_TRUE(Exists(kSwapRoot + L"protected\\keep.txt")) << "the host's watcher made no folder";
  for (const LinkCase& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.recorded)));
    Sandbox box;
    const std::wstring base = kSwapRoot + c.recorded;
    WriteBytes(base + L"\\帳票.txt", Text(200));
    WriteBytes(base + L"\\sub\\表.bin", Text(300));
    const std::wstring work = L"-w\"" + box.path().substr(0, box.path().size() - 1) + L"\" ";
    const std::wstring archive = box.path() + L"BACKUP.LZH";
    std::string output;
    for (const wchar_t* entry : {L"帳票.txt", L"sub"})
      ASSERT_EQ(CallUnlha(L"a -a1 " + work + archive + L" " + base + L"\\ " + entry, &output), 0) << output;
    ASSERT_EQ(CallUnlha(L"s -gw2 -x1 " + work + archive + L" " + box.path(), &output), 0) << output;
    const std::wstring exe = box.path() + L"BACKUP.EXE";
    ASSERT_TRUE(Exists(exe));
    ASSERT_TRUE(SwapForLink(c.swapped));

    // Unattended, into the recorded folder.
    EXPECT_EQ(RunProgram(exe, L"/s", 30000), 4);
    ExpectProtectedUntouched();

    // With its window: the operator confirms the proposed folder.
    op::Process app = op::Start(L"\"" + exe + L"\"");
    ASSERT_TRUE(app.Valid());
    HWND window = op::WaitForWindow({app.Id(), kCaption, L"LzhSelfExtractor"});
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(op::Click(op::FindControl(window, {L"展開", L"Button"})));
    HWND outcome = op::WaitForMessageBox(app.Id(), kCaption);
    ASSERT_NE(outcome, nullptr);
    EXPECT_EQ(op::ReadMessageBox(outcome).text, L"リンクを経由する場所には展開できません: " + kSwapRoot + c.refused);
    EXPECT_TRUE(op::ClickMessageBoxButton(outcome, L"OK"));
    const std::optional<DWORD> code = app.WaitForExit();
    EXPECT_EQ(code ? static_cast<int>(*code) : -1, 4);
    ExpectProtectedUntouched();
  }
}

}  // namespace
