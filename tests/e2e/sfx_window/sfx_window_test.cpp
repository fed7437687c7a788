// The self-extracting program run by an operator: its window proposes the recorded folder, the
// operator confirms or types another, answers the question about a newer file and the final
// message. The .EXE is made by the real UNLHA32.DLL from a small set of files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "operator.h"
#include "unlha_fixture.h"

namespace {

using namespace unlhatest;

constexpr wchar_t kCaption[] = L"LZH 自己解凍";
constexpr wchar_t kAllRestored[] = L"すべてのファイルを展開しました。";

struct SourceFile {
  std::wstring path;  // relative to the base folder
  Bytes bytes;
};

// Archived in this order: the first entry is the text, the second (after its folders) the nested
// file, so a damaged second entry shows what happens after one good file.
std::vector<SourceFile> Files() {
  return {
      {L"帳票.txt", Text(3000)},
      {L"sub\\深い\\表.bin", Text(6000)},
      {L"empty.dat", {}},
      {L"noise.bin", Pseudorandom(30000, 7)},
  };
}

FILETIME At(WORD year) {
  SYSTEMTIME st{year, 4, 0, 1, 12, 30, 20, 0};
  FILETIME t{};
  SystemTimeToFileTime(&st, &t);
  return t;
}

void SetWriteTime(const std::wstring& path, const FILETIME& t) {
  HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  SetFileTime(h, nullptr, nullptr, &t);
  CloseHandle(h);
}

FILETIME WriteTime(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
  return data.ftLastWriteTime;
}

class SfxWindowTest : public testing::Test {
 protected:
  // Source files in the base folder (the folder the archive records), an archive of them and
  // its .EXE; then the source files are removed so a restore has to bring them back.
  void SetUp() override {
    for (const auto& f : Files()) WriteBytes(base + L"\\" + f.path, f.bytes);
    SetWriteTime(base + L"\\帳票.txt", At(2019));
    SetFileAttributesW((base + L"\\noise.bin").c_str(), FILE_ATTRIBUTE_READONLY);
    const std::wstring work = L"-w\"" + box.path().substr(0, box.path().size() - 1) + L"\" ";
    const std::wstring archive = box.path() + L"BACKUP.LZH";
    std::string output;
    for (const wchar_t* entry : {L"帳票.txt", L"sub", L"empty.dat", L"noise.bin"})
      ASSERT_EQ(CallUnlha(L"a -a1 " + work + archive + L" " + base + L"\\ " + entry, &output), 0) << output;
    CreateDirectoryW(out.c_str(), nullptr);
    ASSERT_EQ(CallUnlha(L"s -gw2 -x1 " + work + archive + L" " + out, &output), 0) << output;
    ASSERT_TRUE(Exists(exe));
    RemoveSources(base);
  }

  static void RemoveSources(const std::wstring& folder) {
    for (const auto& f : Files()) {
      SetFileAttributesW((folder + L"\\" + f.path).c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW((folder + L"\\" + f.path).c_str());
    }
  }

  // Starts the program as an operator would (no arguments) and waits for its window.
  HWND StartWindow(const std::wstring& program) {
    app = op::Start(L"\"" + program + L"\"");
    if (!app.Valid()) return nullptr;
    return op::WaitForWindow({app.Id(), kCaption, L"LzhSelfExtractor"});
  }

  static HWND FolderEdit(HWND window) { return op::FindControl(window, {L"", L"Edit"}); }

  // Reads the next message box of the program and answers it.
  op::MessageBoxInfo Answer(const std::wstring& button) {
    HWND box = op::WaitForMessageBox(app.Id(), kCaption);
    if (!box) {
      ADD_FAILURE() << "no message box";
      return {};
    }
    op::MessageBoxInfo info = op::ReadMessageBox(box);
    EXPECT_TRUE(op::ClickMessageBoxButton(box, button)) << "no button " << testing::PrintToString(button);
    EXPECT_TRUE(op::WaitForWindowGone(box));
    return info;
  }

  int ExitCode() {
    std::optional<DWORD> code = app.WaitForExit();
    return code ? static_cast<int>(*code) : -1;
  }

  static void ExpectRestored(const std::wstring& folder) {
    for (const auto& f : Files())
      EXPECT_TRUE(ReadBytes(folder + L"\\" + f.path) == f.bytes) << testing::PrintToString(f.path);
    const FILETIME archived = At(2019);
    const FILETIME restored = WriteTime(folder + L"\\帳票.txt");
    EXPECT_EQ(CompareFileTime(&restored, &archived), 0);
    EXPECT_TRUE(GetFileAttributesW((folder + L"\\noise.bin").c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(FilesIn(folder + L"\\", L"LHSFX*.TMP").empty());
  }

  Sandbox box;                                       // fresh, removed with everything after the test
  const std::wstring base = box.path() + L"業務データ";  // recorded in the archive
  const std::wstring out = box.path() + L"退避";
  const std::wstring exe = out + L"\\BACKUP.EXE";
  op::Process app;  // terminated by its destructor if a failed test leaves it running
};

// Started without arguments the window proposes the recorded folder; confirming brings every
// file back there (folders created, bytes, time stamp, attribute) and says so in Japanese.
TEST_F(SfxWindowTest, ConfirmingTheProposedFolderRestoresEverything) {
  RemoveDirectoryW((base + L"\\sub\\深い").c_str());
  RemoveDirectoryW((base + L"\\sub").c_str());
  RemoveDirectoryW(base.c_str());
  ASSERT_FALSE(Exists(base));

  HWND window = StartWindow(exe);
  ASSERT_NE(window, nullptr);
  HWND edit = FolderEdit(window);
  ASSERT_NE(edit, nullptr);
  std::wstring proposed = op::TextOf(edit);
  if (!proposed.empty() && proposed.back() == L'\\') proposed.pop_back();
  EXPECT_EQ(proposed, base);
  ASSERT_TRUE(op::Click(op::FindControl(window, {L"展開", L"Button"})));

  const op::MessageBoxInfo done = Answer(L"OK");
  EXPECT_EQ(done.text, kAllRestored);
  EXPECT_EQ(done.icon, op::BoxIcon::Information);
  EXPECT_EQ(ExitCode(), 0);
  ExpectRestored(base);
}

// A folder typed by the operator replaces the proposal: everything lands there (created with its
// parents), nothing in the recorded folder.
TEST_F(SfxWindowTest, TypedFolderReceivesTheFilesInstead) {
  const std::wstring other = box.path() + L"別の場所\\復元先";
  HWND window = StartWindow(exe);
  ASSERT_NE(window, nullptr);
  HWND edit = FolderEdit(window);
  ASSERT_NE(edit, nullptr);
  ASSERT_TRUE(op::SetText(edit, other));
  ASSERT_TRUE(op::Click(op::FindControl(window, {L"展開", L"Button"})));

  EXPECT_EQ(Answer(L"OK").text, kAllRestored);
  EXPECT_EQ(ExitCode(), 0);
  ExpectRestored(other);
  for (const auto& f : Files()) EXPECT_FALSE(Exists(base + L"\\" + f.path)) << testing::PrintToString(f.path);
}

// A newer file in the target: the program asks first. No keeps it and finishes the rest with a
// warning; Yes overwrites it; Cancel stops before anything else is written.
TEST_F(SfxWindowTest, AsksBeforeOverwritingANewerFile) {
  const Bytes newer = {'n', 'e', 'w', 'e', 'r'};
  const std::wstring newerPath = base + L"\\帳票.txt";
  struct Case {
    const wchar_t* answer;
    bool overwritten;
    bool restOfArchive;
    const wchar_t* message;
    op::BoxIcon icon;
    int exitCode;
  };
  const Case cases[] = {
      {L"いいえ", false, true, L"展開しました。展開先の方が新しいファイルは上書きしていません。", op::BoxIcon::Warning, 5},
      {L"はい", true, true, kAllRestored, op::BoxIcon::Information, 0},
      {L"キャンセル", false, false, L"展開を中止しました。", op::BoxIcon::Stop, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.answer)));
    RemoveSources(base);
    WriteBytes(newerPath, newer);
    SetWriteTime(newerPath, At(2031));

    HWND window = StartWindow(exe);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(op::Click(op::FindControl(window, {L"展開", L"Button"})));
    const op::MessageBoxInfo question = Answer(c.answer);
    EXPECT_EQ(question.text, L"展開先のファイルの方が新しくなっています。上書きしますか？\n\n" + newerPath);
    EXPECT_EQ(question.icon, op::BoxIcon::Question);
    EXPECT_EQ(question.buttons, (std::vector<std::wstring>{L"はい", L"いいえ", L"キャンセル"}));

    const op::MessageBoxInfo outcome = Answer(L"OK");
    EXPECT_EQ(outcome.text, c.message);
    EXPECT_EQ(outcome.icon, c.icon);
    EXPECT_EQ(ExitCode(), c.exitCode);
    EXPECT_TRUE(ReadBytes(newerPath) == (c.overwritten ? Files()[0].bytes : newer));
    for (const auto& f : Files()) {
      if (f.path == L"帳票.txt") continue;
      if (c.restOfArchive)
        EXPECT_TRUE(ReadBytes(base + L"\\" + f.path) == f.bytes) << testing::PrintToString(f.path);
      else
        EXPECT_FALSE(Exists(base + L"\\" + f.path)) << testing::PrintToString(f.path);
    }
    EXPECT_TRUE(FilesIn(base + L"\\", L"LHSFX*.TMP").empty());
  }
}

// Offset of the packed data of the index-th entry that has data, in an .EXE whose archive is
// the first level-2 header after the program (whose own bytes hold no method id).
std::size_t DataOffset(const Bytes& exe, int index, std::size_t* packedSize) {
  std::size_t at = 0;
  for (; at + 22 < exe.size(); ++at)
    if (exe[at + 2] == '-' && exe[at + 3] == 'l' && exe[at + 4] == 'h' && exe[at + 6] == '-' && exe[at + 20] == 2) break;
  for (; at + 22 < exe.size();) {
    const std::size_t headerSize = exe[at] | (exe[at + 1] << 8);
    if (headerSize == 0) break;
    const std::size_t packed = exe[at + 7] | (exe[at + 8] << 8) | (exe[at + 9] << 16) | (std::size_t{exe[at + 10]} << 24);
    if (packed > 0 && index-- == 0) {
      *packedSize = packed;
      return at + headerSize;
    }
    at += headerSize + packed;
  }
  return 0;
}

// One flipped byte in the second file's packed data: the first file is restored, then the CRC
// error is reported in Japanese with that file's path, nothing is written under its name or after
// it, and the exit code tells the archive is damaged.
TEST_F(SfxWindowTest, DamagedArchiveReportsTheFirstError) {
  Bytes bytes = ReadBytes(exe);
  std::size_t packed = 0;
  const std::size_t data = DataOffset(bytes, 1, &packed);
  ASSERT_NE(data, 0u);
  ASSERT_GT(packed, 100u);
  bytes[data + packed / 2] ^= 0xFF;
  const std::wstring damaged = out + L"\\DAMAGED.EXE";
  WriteBytes(damaged, bytes);

  HWND window = StartWindow(damaged);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(op::Click(op::FindControl(window, {L"展開", L"Button"})));
  const op::MessageBoxInfo error = Answer(L"OK");
  EXPECT_EQ(error.text, L"書庫が壊れています（CRC が一致しません）: " + base + L"\\sub\\深い\\表.bin");
  EXPECT_EQ(error.icon, op::BoxIcon::Stop);
  EXPECT_EQ(ExitCode(), 2);

  EXPECT_TRUE(ReadBytes(base + L"\\帳票.txt") == Files()[0].bytes);
  for (const wchar_t* name : {L"sub\\深い\\表.bin", L"empty.dat", L"noise.bin"})
    EXPECT_FALSE(Exists(base + L"\\" + name)) << testing::PrintToString(std::wstring(name));
  EXPECT_TRUE(FilesIn(base + L"\\sub\\深い\\", L"*").empty());
}

}  // namespace
