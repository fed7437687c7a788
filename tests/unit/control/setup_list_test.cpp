#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/error_text.h"
#include "common/list_reader.h"
#include "fake_operator.h"
#include "setup/control/setup_list.h"
#include "tests/unit/common/sandbox.h"

namespace {

// Shift-JIS bytes of a text, as an administrator's editor saves the list.
std::string Ansi(const std::wstring& s) {
  const int n = WideCharToMultiByte(932, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
  std::string out(n, '\0');
  WideCharToMultiByte(932, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
  return out;
}

class SetupListLoad : public testing::Test {
 protected:
  bool Load() { return setuplist::LoadSetupListFrom(box.Path(L""), list, pending, ui); }

  commontest::Sandbox box;
  setup::SetupList list;
  std::wstring pending;
  fakes::FakeOperator ui;
};

// One list with every edge of the grammar, read through the file layer (CP932, CR LF, LF).
TEST_F(SetupListLoad, ReadsEveryRuleFromARealFile) {
  std::wstring text =
      L"; comment line\r\n"
      L"[setup] base values\r\n"
      L"vEr=5.2\r\n"
      L"VERSION=5\r\n"
      L";VER=9\r\n"
      L"TITLE=旧タイトル\r\n"
      L"TITLE=ヴァーネル　システム\n"
      L"MESS=一行目\r\n"
      L"MESS=\r\n"
      L"MESS=三行目\r\n"
      L"CLIENT=yes\r\n"
      L"VMNUICON=no\r\n"
      L"HOLDER=varnel\\\r\n"
      L"[Commands]\r\n"
      L"bareword\r\n";
  for (int i = 0; i < 400; ++i) text += L"Copy=$DP\\f" + std::to_wstring(i) + L",$I\r\n";
  text += L"[PYXE]\r\n[MEXPATH]\r\nRUNTIME=Y\r\n";
  for (int i = 0; i < 31; ++i) text += L"DELSHORTCUT=s" + std::to_wstring(i) + L"\r\n";
  box.WriteFile(L"Stagehand.lst", Ansi(text));

  ASSERT_TRUE(Load());
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(list.ver, L"5.2");
  EXPECT_EQ(list.title, L"ヴァーネル　システム");
  EXPECT_EQ(list.notes, L"一行目\r\n\r\n三行目\r\n");
  EXPECT_TRUE(list.clientFlag);
  EXPECT_FALSE(list.menuIconFlag);
  EXPECT_EQ(list.holder, L"varnel\\");
  ASSERT_EQ(list.commands.size(), 351u);
  EXPECT_EQ(list.commands.front(), L"Copy=$DP\\f0,$I");
  EXPECT_EQ(list.commands.back(), L"Copy=$DP\\f350,$I");
  EXPECT_TRUE(list.pyxeSection);
  EXPECT_TRUE(list.runtimeFlag);
  EXPECT_EQ(list.shortcutRemovals.size(), 30u);
}

// An empty list, and one without known headers, load with every default.
TEST_F(SetupListLoad, EmptyOrHeaderlessListKeepsDefaults) {
  for (const char* content : {"", "TITLE=x\r\n[OTHER]\r\nVER=1\r\n", "\xEF\xBB\xBF[SETUP]\r\nVER=1\r\n"}) {
    box.WriteFile(L"Stagehand.lst", content);
    setup::SetupList fresh;
    list = fresh;
    ASSERT_TRUE(Load()) << content;
    EXPECT_EQ(list.ver, L"") << "a byte-order mark is text, so its header line is none";
    EXPECT_EQ(list.title, L"");
    EXPECT_EQ(list.verSec, L"setup");
    EXPECT_TRUE(list.commands.empty());
    EXPECT_TRUE(list.backups.empty());
    EXPECT_FALSE(list.pyxeSection);
  }
  EXPECT_TRUE(ui.messages.empty());
}

// A missing list: the message names the file, the caption is the program's, and it is pending.
TEST_F(SetupListLoad, MissingListIsReportedUnderStagehand) {
  CreateDirectoryW(box.Path(L"Stagehand.lst").c_str(), nullptr);  // a folder is no list either
  for (int i = 0; i < 2; ++i) {
    ui.messages.clear();
    EXPECT_FALSE(Load());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, L"Stagehand.lst ファイルが見つかりません。");
    EXPECT_EQ(ui.messages[0].caption, L"Stagehand");
    EXPECT_EQ(ui.messages[0].flags, static_cast<unsigned>(MB_OK | MB_ICONSTOP));
    EXPECT_EQ(pending, ui.messages[0].text);
    RemoveDirectoryW(box.Path(L"Stagehand.lst").c_str());
  }
}

// A list that cannot be opened (held without read sharing): the I/O error box, captioned
// "Stagehand.ini", with the table's text for the code, which is also the pending message.
TEST_F(SetupListLoad, OpenErrorIsReportedUnderStagehandIni) {
  const std::wstring path = box.WriteFile(L"Stagehand.lst", "[SETUP]\r\nVER=1\r\n");
  HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(Load());
  CloseHandle(held);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].caption, L"Stagehand.ini");
  EXPECT_EQ(ui.messages[0].text, errtext::IoErrorMessage(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(ui.messages[0].text.empty());
  EXPECT_EQ(pending, ui.messages[0].text);
  EXPECT_EQ(list.ver, L"");
}

// Bad input never stops a load: what fits the grammar is kept, the rest is skipped.
TEST_F(SetupListLoad, BinaryGarbageHugeLinesAndManyLinesLoad) {
  std::string garbage;
  unsigned seed = 12345;
  for (int i = 0; i < 200000; ++i) {
    seed = seed * 1103515245u + 12345u;
    char c = static_cast<char>(seed >> 16);
    garbage.push_back(c == 26 ? 'x' : c);  // byte 26 would end the file early
  }
  box.WriteFile(L"Stagehand.lst", "[SETUP]\r\nTITLE=before\r\n" + garbage + "\r\n[SETUP]\r\nVER=after\r\n");
  ASSERT_TRUE(Load());
  EXPECT_EQ(list.title, L"before");
  EXPECT_EQ(list.ver, L"after");

  // The longest line a list may hold loads whole.
  const std::size_t longest = listfile::kMaxLineBytes - 5;  // after "MESS="
  box.WriteFile(L"Stagehand.lst", "[SETUP]\r\nMESS=" + std::string(longest, 'm') + "\r\nVER=2\r\n");
  ASSERT_TRUE(Load());
  EXPECT_EQ(list.notes.size(), longest + 2);
  EXPECT_EQ(list.ver, L"2");

  std::string many = "[COMMANDS]\r\n";
  for (int i = 0; i < 100000; ++i) many += "Copy=a,b\r\n";
  box.WriteFile(L"Stagehand.lst", many);
  ASSERT_TRUE(Load());
  EXPECT_EQ(list.commands.size(), 351u);
  EXPECT_TRUE(ui.messages.empty());
}

// A line longer than any list entry can be (here 10 MB) is damage: the load stops with the I/O
// table's "invalid input" text under "Stagehand.ini" instead of taking the file's size in memory;
// what came before it was read.
TEST_F(SetupListLoad, OverlongLineRefusesTheList) {
  for (std::size_t length : {listfile::kMaxLineBytes - 4, std::size_t{10} * 1024 * 1024}) {
    SCOPED_TRACE(length);
    list = {};
    ui.messages.clear();
    box.WriteFile(L"Stagehand.lst", "[SETUP]\r\nTITLE=before\r\nMESS=" + std::string(length, 'm') + "\r\nVER=2\r\n");
    EXPECT_FALSE(Load());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, L"入力値が無効です。");
    EXPECT_EQ(ui.messages[0].caption, L"Stagehand.ini");
    EXPECT_EQ(pending, L"入力値が無効です。");
    EXPECT_EQ(list.title, L"before");
    EXPECT_EQ(list.notes, L"");
    EXPECT_EQ(list.ver, L"");
  }
}

// A NUL byte ends a line where it stands: the value that is stored (and later logged and run) is
// the text before it, never a longer text that Windows calls would cut anyway.
TEST_F(SetupListLoad, NulByteEndsTheLine) {
  using namespace std::string_literals;
  box.WriteFile(L"Stagehand.lst",
                "[SETUP]\r\nHOLDER=APP\\\0..\\WINDOWS\\\r\nTITLE=\0x\r\n[COMMANDS]\r\nCopy=a.txt\0,C:\\x\r\nDel\0=b\r\n"s);
  ASSERT_TRUE(Load());
  EXPECT_EQ(list.holder, L"APP\\");
  EXPECT_EQ(list.title, L"");
  EXPECT_EQ(list.commands, (std::vector<std::wstring>{L"Copy=a.txt"}));
  EXPECT_TRUE(ui.messages.empty());
}

}  // namespace
