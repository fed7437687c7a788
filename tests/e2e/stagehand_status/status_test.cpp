// The status panel of Stagehand.exe watched from outside while the run works on something that
// handles no window messages: what the operator sees must be what is happening.
#include <gtest/gtest.h>

#include <cstdint>

#include "install_fixture.h"

namespace installe2e {
namespace {

constexpr wchar_t kTitle[] = L"状態 ";
constexpr COLORREF kFormBlue = RGB(0, 128, 192);
constexpr COLORREF kPanelSilver = RGB(192, 192, 192);

// The text a window of another process holds, read without asking the program: WM_GETTEXT would
// wait while it is busy, and the time of the answer is what is tested.
std::wstring HeldText(HWND window) {
  wchar_t buffer[512] = {};
  const int n = GetWindowTextW(window, buffer, 512);
  return std::wstring(buffer, n > 0 ? n : 0);
}

// Two points of the panel on the screen, inside its edge, that neither its text nor its animation
// covers, both of the colour.
bool PanelOnScreenIs(HWND panel, COLORREF colour) {
  const op::Box b = op::BoundsOnScreen(panel);
  HDC screen = GetDC(nullptr);
  const bool same = GetPixel(screen, b.left + 5, b.top + 5) == colour &&
                    GetPixel(screen, b.left + b.width - 6, b.top + b.height - 6) == colour;
  ReleaseDC(nullptr, screen);
  return same;
}

// Bytes that do not compress, so that archiving them takes the archiver a while.
std::string NoiseBytes(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint64_t x = 0x9E3779B97F4A7C15ull;
  for (char& c : bytes) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    c = static_cast<char>(x >> 56);
  }
  return bytes;
}

std::wstring WorkArchive(const std::wstring& baseName) {
  wchar_t temp[MAX_PATH];
  const DWORD n = GetTempPathW(MAX_PATH, temp);
  return std::wstring(temp, n) + baseName + L".LZH";
}

// The program's form once initialised (its caption is then the setup title), found by the texts
// the system holds, so that a busy program does not hide it.
HWND FormOf(DWORD processId) {
  struct Search {
    DWORD processId;
    HWND found;
  } search{processId, nullptr};
  EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        if (pid != s->processId || !IsWindowVisible(window) || HeldText(window) != kTitle) return TRUE;
        s->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

class StatusTest : public InstallTest {
 protected:
  // The form and its status panel, once the run has begun.
  bool WaitForRun() {
    op::WaitUntil([&] { return (form = FormOf(app.Id())) != nullptr || !app.IsRunning(); }, op::Millis(60000));
    if (!form) return false;
    panel = Control(L"Panel2");
    label = Control(L"Label5");
    return panel && label;
  }

  HWND panel = nullptr;
  HWND label = nullptr;
};

// The hide before the backup reaches the screen before the archiver starts: the archiver handles
// no messages, and the last check's panel must not stand over the whole backup.
TEST_F(StatusTest, PanelIsHiddenWhileTheBackupRunsAfterACheck) {
  WriteMedium(L"a.txt", "A");
  ASSERT_TRUE(CreateDirectoryW(L"C:\\SHE2E", nullptr));
  ASSERT_TRUE(CreateDirectoryW(L"C:\\SHE2E\\BK", nullptr));
  WriteBytes(L"C:\\SHE2E\\big.dat", NoiseBytes(48u << 20));
  const std::wstring work = WorkArchive(L"STBACK");
  DeleteFileW(work.c_str());
  WriteList(L"[SETUP]\r\nTITLE=状態\r\nHOLDER=SHE2E\\\r\nBACKUPNAME=STBACK\r\nBACKUPPATH=SHE2E\\BK\\\r\n"
            L"BACKUP=big.dat\r\n[COMMANDS]\r\nSearch=Holder\r\nFileCheckY=big.dat\r\nCopy=a.txt\r\n");
  StartAutomatic(L"C:\\");
  ASSERT_TRUE(WaitForRun());

  ASSERT_TRUE(op::WaitUntil([&] { return Exists(work) || !app.IsRunning(); }, op::Millis(60000)));
  int looks = 0;
  while (app.IsRunning() && Exists(work)) {
    const bool shown = op::IsShown(panel);
    const bool formColour = PanelOnScreenIs(panel, kFormBlue);
    if (!Exists(work)) break;  // the backup ended between the looks
    ++looks;
    EXPECT_FALSE(shown) << "the status panel stands during the backup, with " << Ansi(HeldText(label));
    EXPECT_TRUE(formColour) << "the screen still shows the status panel during the backup";
    if (shown || !formColour) break;
    Sleep(10);
  }
  EXPECT_GT(looks, 0) << "the backup ended before it could be watched";

  ASSERT_TRUE(Ended());
  EXPECT_EQ(ResultCode(), L"00");
  EXPECT_TRUE(Exists(L"C:\\SHE2E\\BK\\STBACK.EXE"));
  EXPECT_EQ(ReadBytes(L"C:\\SHE2E\\a.txt"), "A");
}

// A search over the whole install drive right after a quick check runs under its own text, on the
// panel as the screen shows it, before the check fails at the search's end.
TEST_F(StatusTest, DriveWideSearchRunsUnderItsOwnText) {
  // Enough folders that the walk of the drive takes a while.
  ASSERT_TRUE(CreateDirectoryW(L"D:\\SHE2E", nullptr));
  ASSERT_TRUE(CreateDirectoryW(L"D:\\SHE2E\\tree", nullptr));
  for (int a = 0; a < 80; ++a) {
    const std::wstring top = L"D:\\SHE2E\\tree\\t" + std::to_wstring(a);
    ASSERT_TRUE(CreateDirectoryW(top.c_str(), nullptr));
    for (int b = 0; b < 50; ++b) CreateDirectoryW((top + L"\\f" + std::to_wstring(b)).c_str(), nullptr);
  }
  WriteBytes(L"D:\\SHE2E\\here.txt", "h");
  const std::wstring absent = L"absent" + std::to_wstring(GetCurrentProcessId()) + L".none";
  WriteList(L"[SETUP]\r\nTITLE=状態\r\nHOLDER=SHE2E\\\r\n[COMMANDS]\r\nSearch=Holder\r\nFileCheckY=here.txt\r\n"
            L"Search=Drive\r\nFileCheckY=" + absent + L"\r\n");
  StartAutomatic(L"D:\\");
  ASSERT_TRUE(WaitForRun());

  // Until the failure box: did the search's text stand on the shown panel before the box came?
  const std::wstring expected = absent + L" （検索）";
  bool seen = false, onScreen = false;
  const ULONGLONG end = GetTickCount64() + 120000;
  while (!op::FindWindowOf({app.Id(), L"Stagehand", L"#32770"})) {
    ASSERT_LT(GetTickCount64(), end) << "the failed check was never reported";
    if (!seen && HeldText(label) == expected && op::IsShown(panel)) {
      seen = true;
      onScreen = PanelOnScreenIs(panel, kPanelSilver);
    }
    Sleep(5);
  }
  EXPECT_TRUE(seen) << "the search's text did not stand on the status panel while the search ran";
  if (seen) {
    EXPECT_TRUE(onScreen) << "the status panel was not on the screen during the search";
  }

  const op::MessageBoxInfo info = Answer(L"OK");
  EXPECT_EQ(info.text, L"インストールドライブに " + absent + L" がありません。");
  ASSERT_TRUE(Ended());
  EXPECT_EQ(ResultCode(), L"99");
}

}  // namespace
}  // namespace installe2e
