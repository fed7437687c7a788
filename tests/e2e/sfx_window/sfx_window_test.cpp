// The self-extracting program run by an operator: its window proposes the recorded folder, the
// operator confirms or types another, answers the question about a newer file and the final
// message. The .EXE is made by the real UNLHA32.DLL from a small set of files.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "crc16.h"
#include "lzh_header_write.h"
#include "operator.h"
#include "tests/support/small_drive.h"
#include "tests/support/test_files.h"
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
      {L"台帳.db", Text(40000)},  // about 1 MB: several chunks pass the restore's writer thread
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
    for (const wchar_t* entry : {L"帳票.txt", L"sub", L"empty.dat", L"noise.bin", L"台帳.db"})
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
  static HWND ProgressBar(HWND window) { return op::FindControl(window, {L"", L"LzhSfxProgress"}); }

  struct Progress {
    LRESULT position, end;
  };
  // Bounded: a program that stopped answering fails the test instead of holding it.
  static Progress ReadProgress(HWND bar) {
    DWORD_PTR position = 0, end = 0;
    if (!SendMessageTimeoutW(bar, PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 5000, &position) ||
        !SendMessageTimeoutW(bar, PBM_GETRANGE, FALSE, 0, SMTO_ABORTIFHUNG, 5000, &end)) {
      ADD_FAILURE() << "the progress bar does not answer";
      return {-1, -1};
    }
    return {static_cast<LRESULT>(position), static_cast<LRESULT>(end)};
  }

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

// While the files come back the window shows a progress bar of the bytes restored and the file
// being restored; when the final message shows, the bar is at its end and names the last file.
TEST_F(SfxWindowTest, ProgressBarReachesItsEndWithTheLastFileShown) {
  HWND window = StartWindow(exe);
  ASSERT_NE(window, nullptr);
  HWND bar = ProgressBar(window);
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(op::IsShown(bar));
  const Progress before = ReadProgress(bar);
  EXPECT_EQ(before.position, 0);
  EXPECT_GT(before.end, 0);
  ASSERT_TRUE(op::Click(op::FindControl(window, {L"展開", L"Button"})));

  HWND box = op::WaitForMessageBox(app.Id(), kCaption);
  ASSERT_NE(box, nullptr);
  const Progress after = ReadProgress(bar);
  EXPECT_EQ(after.position, after.end);
  HWND file = op::FindControl(window, {base + L"\\台帳.db", L"Static"});
  EXPECT_NE(file, nullptr) << "no label naming the last file restored";
  EXPECT_EQ(op::ReadMessageBox(box).text, kAllRestored);
  ASSERT_TRUE(op::ClickMessageBoxButton(box, L"OK"));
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

// Asks the host's watcher (swap_for_link.sh) to swap a folder below D:\sfxswap for a link to
// D:\sfxswap\protected, and waits for it; true when the link is in place.
bool SwapForLink(const std::string& utf8Below) {
  const std::wstring root = L"D:\\sfxswap\\";
  DeleteFileW((root + L"swapped").c_str());
  WriteBytes(root + L"request.tmp", Bytes(utf8Below.begin(), utf8Below.end()));
  if (!MoveFileW((root + L"request.tmp").c_str(), (root + L"request").c_str())) return false;
  for (int i = 0; i < 200 && !Exists(root + L"swapped"); ++i) Sleep(100);
  const std::optional<Bytes> said = ReadBytes(root + L"swapped");
  return said && said->size() >= 2 && (*said)[0] == 'o' && (*said)[1] == 'k';
}

// A folder of the target swapped for a link to a folder outside while the program asks about a
// newer file in it (a user racing the program): nothing is written through the link, and the
// program stops with its link error. The link stands where the folder was; the archive's file
// lands neither in the link's target nor in its place.
TEST_F(SfxWindowTest, AFolderSwappedForALinkDuringTheQuestionIsNotWrittenThrough) {
  const std::wstring root = L"D:\\sfxswap\\";
  ASSERT_TRUE(Exists(root + L"protected\\keep.txt")) << "the host's watcher made no folder";
  const std::wstring target = root + L"target";  // made fresh by the watcher's start
  const std::wstring newerPath = target + L"\\sub\\深い\\表.bin";
  WriteBytes(newerPath, {'n', 'e', 'w'});
  SetWriteTime(newerPath, At(2031));

  HWND window = StartWindow(exe);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(op::SetText(FolderEdit(window), target));
  ASSERT_TRUE(op::Click(op::FindControl(window, {L"展開", L"Button"})));
  HWND question = op::WaitForMessageBox(app.Id(), kCaption);
  ASSERT_NE(question, nullptr);
  // The folder as this test sees it, should the program have refused it before the swap.
  ASSERT_EQ(op::ReadMessageBox(question).text, L"展開先のファイルの方が新しくなっています。上書きしますか？\n\n" + newerPath)
      << "attributes of sub\\深い before the swap: " << std::hex << GetFileAttributesW((target + L"\\sub\\深い").c_str());
  ASSERT_TRUE(SwapForLink("target/sub/\xE6\xB7\xB1\xE3\x81\x84"));  // 深い
  ASSERT_TRUE(op::ClickMessageBoxButton(question, L"はい"));
  EXPECT_TRUE(op::WaitForWindowGone(question));

  const op::MessageBoxInfo outcome = Answer(L"OK");
  EXPECT_EQ(outcome.text, L"リンクを経由する場所には展開できません: " + newerPath);
  EXPECT_EQ(ExitCode(), 4);
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW((root + L"protected\\*").c_str(), &found);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  do {
    if (found.cFileName[0] != L'.') names.push_back(found.cFileName);
  } while (FindNextFileW(h, &found));
  FindClose(h);
  EXPECT_EQ(names, std::vector<std::wstring>{L"keep.txt"}) << "written through the link";
  EXPECT_TRUE(ReadBytes(root + L"protected\\keep.txt") == (Bytes{'p', 'r', 'e', 'c', 'i', 'o', 'u', 's', '\n'}));
  EXPECT_TRUE(ReadBytes(target + L"\\sub\\深い.old\\表.bin") == (Bytes{'n', 'e', 'w'}));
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
  Bytes bytes = ReadBytes(exe).value();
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
  // The bar stops short of its end at the damaged entry, and the message comes all the same.
  ASSERT_NE(op::WaitForMessageBox(app.Id(), kCaption), nullptr);
  const Progress stopped = ReadProgress(ProgressBar(window));
  EXPECT_GT(stopped.position, 0);
  EXPECT_LT(stopped.position, stopped.end);
  const op::MessageBoxInfo error = Answer(L"OK");
  EXPECT_EQ(error.text, L"書庫が壊れています（CRC が一致しません）: " + base + L"\\sub\\深い\\表.bin");
  EXPECT_EQ(error.icon, op::BoxIcon::Stop);
  EXPECT_EQ(ExitCode(), 2);

  EXPECT_TRUE(ReadBytes(base + L"\\帳票.txt") == Files()[0].bytes);
  for (const wchar_t* name : {L"sub\\深い\\表.bin", L"empty.dat", L"noise.bin"})
    EXPECT_FALSE(Exists(base + L"\\" + name)) << testing::PrintToString(std::wstring(name));
  EXPECT_TRUE(FilesIn(base + L"\\sub\\深い\\", L"*").empty());
}


// Damage late in the big entry (about 1 MB, four chunks of the restore's writer thread): the chunks
// before the damage were already written by the writer thread when it is found. The run stops with
// the archive error, nothing stands under the entry's name, no temporary file is left, and the
// files before it are whole.
TEST_F(SfxWindowTest, DamageBeyondTheFirstChunkLeavesNoPartOfTheFile) {
  ASSERT_GT(Files()[4].bytes.size(), 3u * 256 * 1024);
  Bytes bytes = ReadBytes(exe).value();
  std::size_t packed = 0;
  const std::size_t data = DataOffset(bytes, 3, &packed);
  ASSERT_NE(data, 0u);
  bytes[data + packed * 9 / 10] ^= 0x55;
  const std::wstring damaged = out + L"\\DAMAGED.EXE";
  WriteBytes(damaged, bytes);
  const std::wstring target = box.path() + L"late";
  EXPECT_EQ(RunProgram(damaged, L"/s /d \"" + target + L"\"", 60000), 2);
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_TRUE(ReadBytes(target + L"\\" + Files()[i].path) == Files()[i].bytes) << testing::PrintToString(Files()[i].path);
  EXPECT_FALSE(Exists(target + L"\\台帳.db"));
  EXPECT_TRUE(FilesIn(target + L"\\", L"LHSFX*.TMP").empty());
}

// A folder on the 4 MB drive S: with some room left, emptied and removed at the end.
struct NearlyFullFolder {
  explicit NearlyFullFolder(const wchar_t* name, ULONGLONG room) : path(std::wstring(L"S:\\") + name) {
    testfiles::RemoveTree(path);
    EXPECT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
    testfiles::FillDrive(path + L"\\filler.bin", room);
  }
  ~NearlyFullFolder() { testfiles::RemoveTree(path); }
  std::wstring path;
};

// A restore onto a full disk, with room for the first files only: the write error (exit code 3),
// nothing under the name of the file that did not fit, no temporary file; the first files whole.
TEST_F(SfxWindowTest, RestoreOnAFullDiskEndsWithTheWriteError) {
  VARNEL_REQUIRE_SMALL_DRIVE();
  NearlyFullFolder full(L"sfxfull", 512 * 1024);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(RunProgram(exe, L"/s /d \"" + full.path + L"\"", 60000), 3);
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_TRUE(ReadBytes(full.path + L"\\" + Files()[i].path) == Files()[i].bytes) << testing::PrintToString(Files()[i].path);
  EXPECT_FALSE(Exists(full.path + L"\\台帳.db"));
  EXPECT_TRUE(FilesIn(full.path + L"\\", L"LHSFX*.TMP").empty());
}

// The convert step (UNLHA32's "s") writing the .EXE onto a full disk: it fails with the write
// error and leaves neither the .EXE nor a temporary file there.
TEST_F(SfxWindowTest, ConvertOnAFullDiskLeavesNothing) {
  VARNEL_REQUIRE_SMALL_DRIVE();
  NearlyFullFolder full(L"sfxconvert", 64 * 1024);
  ASSERT_FALSE(HasFatalFailure());
  const std::wstring archive = box.path() + L"BACKUP.LZH";
  ASSERT_GT(ReadBytes(archive).value_or(Bytes{}).size(), 128u * 1024);
  std::string output;
  EXPECT_EQ(CallUnlha(L"s -gw2 -x1 -w\"" + full.path + L"\" " + archive + L" " + full.path, &output), 32787) << output;
  EXPECT_EQ(FilesIn(full.path + L"\\", L"*"), std::vector<std::wstring>{L"filler.bin"});
}

// Offset of the index-th header (0: the first) of the archive inside an .EXE.
std::size_t HeaderOffset(const Bytes& exe, int index) {
  std::size_t at = 0;
  for (; at + 22 < exe.size(); ++at)
    if (exe[at + 2] == '-' && exe[at + 3] == 'l' && exe[at + 4] == 'h' && exe[at + 6] == '-' && exe[at + 20] == 2) break;
  for (; index > 0 && at + 22 < exe.size(); --index) {
    const std::size_t headerSize = exe[at] | (exe[at + 1] << 8);
    const std::size_t packed = exe[at + 7] | (exe[at + 8] << 8) | (exe[at + 9] << 16) | (std::size_t{exe[at + 10]} << 24);
    at += headerSize + packed;
  }
  return at;
}

// Entries of a crafted archive: each is a header (and data) that a reader must take for damage.
Bytes WrappingEntry() {
  lzh::EntryMeta meta;
  meta.method = lzh::Method::kLh5;
  meta.path = {"wrap.bin"};
  meta.largeSizes = true;  // the header's length does not depend on the sizes
  std::vector<std::uint8_t> header;
  lzh::BuildLevel2Header(meta, header);
  // The 64-bit packed size leads from the end of this header back to its first byte.
  meta.packedSize = ~std::uint64_t{0} - header.size() + 1;
  EXPECT_TRUE(lzh::BuildLevel2Header(meta, header));
  return Bytes(header.begin(), header.end());
}

Bytes PastTheEndEntry() {
  lzh::EntryMeta meta;
  meta.method = lzh::Method::kLh5;
  meta.path = {"past.bin"};
  meta.packedSize = 50000000;
  meta.originalSize = 100;
  std::vector<std::uint8_t> header;
  EXPECT_TRUE(lzh::BuildLevel2Header(meta, header));
  return Bytes(header.begin(), header.end());
}

// A stored file whose name holds 0xFF, the level-2 folder separator; header CRC and data CRC
// are right.
Bytes SeparatorInNameEntry() {
  const Bytes data = {'d', 'a', 't', 'a'};
  lzh::EntryMeta meta;
  meta.method = lzh::Method::kStored;
  meta.path = {"evilZname.txt"};
  meta.packedSize = meta.originalSize = data.size();
  meta.dataCrc = lzh::UpdateCrc16(0, data.data(), data.size());
  std::vector<std::uint8_t> header;
  EXPECT_TRUE(lzh::BuildLevel2Header(meta, header));
  for (std::size_t i = 26; i < header.size(); ++i)
    if (header[i] == 'Z') header[i] = 0xFF;
  header[27] = header[28] = 0;  // the CRC header comes first; its body is the CRC
  const std::uint16_t crc = lzh::UpdateCrc16(0, header.data(), header.size());
  header[27] = static_cast<std::uint8_t>(crc);
  header[28] = static_cast<std::uint8_t>(crc >> 8);
  Bytes entry(header.begin(), header.end());
  entry.insert(entry.end(), data.begin(), data.end());
  return entry;
}

struct DamageCase {
  const char* name;
  Bytes (*entry)();
  int position;  // index of the header the crafted entry is put before
  const wchar_t* crafted;  // the name the crafted entry would have on disk
};

const DamageCase kDamageCases[] = {
    {"64-bit packed size wrapping to its own header", WrappingEntry, 1, L"wrap.bin"},
    {"packed size past the end of the file", PastTheEndEntry, 1, L"past.bin"},
    {"0xFF inside a stored name", SeparatorInNameEntry, 1, L"evil"},
    {"first header wrapping to itself", WrappingEntry, 0, L"wrap.bin"},
};

constexpr wchar_t kBrokenHeader[] = L"書庫が壊れています（ヘッダが正しくありません）。";
constexpr wchar_t kNoArchive[] = L"このプログラムには書庫が含まれていないか、書庫が壊れています。";

class SfxDamagedTest : public SfxWindowTest {
 protected:
  std::wstring Damaged(const DamageCase& c) {
    Bytes bytes = ReadBytes(exe).value_or(Bytes{});
    const std::size_t at = HeaderOffset(bytes, c.position);
    EXPECT_LT(at, bytes.size());
    const Bytes entry = c.entry();
    bytes.insert(bytes.begin() + static_cast<long>(at), entry.begin(), entry.end());
    const std::wstring damaged = out + L"\\DAMAGED.EXE";
    WriteBytes(damaged, bytes);
    return damaged;
  }

  // What a damaged archive may leave: the files before the damage, nothing at or after it, no
  // temporary file.
  void ExpectStoppedAtTheDamage(const DamageCase& c, const std::wstring& folder) {
    if (c.position > 0) {
      EXPECT_TRUE(ReadBytes(folder + L"\\帳票.txt") == Files()[0].bytes);
    } else {
      EXPECT_FALSE(Exists(folder + L"\\帳票.txt"));
    }
    for (const wchar_t* name : {L"sub\\深い\\表.bin", L"empty.dat", L"noise.bin", c.crafted})
      EXPECT_FALSE(Exists(folder + L"\\" + name)) << testing::PrintToString(std::wstring(name));
    EXPECT_TRUE(FilesIn(folder + L"\\", L"*evil*").empty());
    EXPECT_TRUE(FilesIn(folder + L"\\", L"LHSFX*.TMP").empty());
  }
};

// A damaged self-extracting backup restored unattended: it ends promptly with exit code 2 and
// writes nothing from the damage on.
TEST_F(SfxDamagedTest, UnattendedRestoreEndsWithTheArchiveError) {
  for (const DamageCase& c : kDamageCases) {
    SCOPED_TRACE(c.name);
    const std::wstring damaged = Damaged(c);
    const std::wstring target = box.path() + L"unattended";
    const DWORD started = GetTickCount();
    EXPECT_EQ(RunProgram(damaged, L"/s /d \"" + target + L"\"", 30000), 2);
    EXPECT_LT(GetTickCount() - started, 30000u);
    ExpectStoppedAtTheDamage(c, target);
    testfiles::RemoveTree(target);
  }
}

// The same archives run by an operator: the damage is reported in Japanese, before the window
// when the first header is damaged, after "展開" otherwise; the exit code is 2.
TEST_F(SfxDamagedTest, WindowRestoreReportsTheArchiveError) {
  for (const DamageCase& c : kDamageCases) {
    SCOPED_TRACE(c.name);
    RemoveSources(base);
    const std::wstring damaged = Damaged(c);
    if (c.position == 0) {
      app = op::Start(L"\"" + damaged + L"\"");
      ASSERT_TRUE(app.Valid());
    } else {
      HWND window = StartWindow(damaged);
      ASSERT_NE(window, nullptr);
      ASSERT_TRUE(op::Click(op::FindControl(window, {L"展開", L"Button"})));
    }
    const op::MessageBoxInfo error = Answer(L"OK");
    EXPECT_EQ(error.text, c.position == 0 ? kNoArchive : kBrokenHeader);
    EXPECT_EQ(error.icon, op::BoxIcon::Stop);
    EXPECT_EQ(ExitCode(), 2);
    ExpectStoppedAtTheDamage(c, base);
  }
}

// A library lying beside the program under the name of a system library that Windows loads while
// a window opens is never loaded: the program takes system libraries from the system folder only.
// Wine prefers its own libraries unless told to look for the file first ("native,builtin", set
// for this one program name), which is what Windows does for a library that is not a known one.
TEST_F(SfxWindowTest, ALibraryBesideTheProgramIsNotLoaded) {
  const std::wstring planted = op::TestProgramFolder() + L"planted\\uxtheme.dll";
  ASSERT_TRUE(Exists(planted));
  ASSERT_TRUE(CopyFileW(planted.c_str(), (out + L"\\uxtheme.dll").c_str(), FALSE));
  const std::wstring program = out + L"\\PLANTED.EXE";
  ASSERT_TRUE(CopyFileW(exe.c_str(), program.c_str(), FALSE));
  const std::wstring marker = out + L"\\planted-library-loaded.txt";

  const wchar_t kAppKey[] = L"Software\\Wine\\AppDefaults\\PLANTED.EXE";
  const wchar_t kNativeFirst[] = L"native,builtin";
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, (std::wstring(kAppKey) + L"\\DllOverrides").c_str(), L"uxtheme", REG_SZ,
                            kNativeFirst, sizeof kNativeFirst),
            ERROR_SUCCESS);
  // The control: a program without the protection, under the same name beside the same library,
  // loads it, so the marker's absence below means something.
  const std::wstring loader = box.path() + L"loader\\PLANTED.EXE";
  CreateDirectoryW((box.path() + L"loader").c_str(), nullptr);
  const std::wstring loaderMarker = box.path() + L"loader\\planted-library-loaded.txt";
  ASSERT_TRUE(CopyFileW((op::TestProgramFolder() + L"planted\\loader.exe").c_str(), loader.c_str(), FALSE));
  ASSERT_TRUE(CopyFileW(planted.c_str(), (box.path() + L"loader\\uxtheme.dll").c_str(), FALSE));
  RunProgram(loader, L"", 60000);
  EXPECT_TRUE(Exists(loaderMarker)) << "the planted library is not loaded even by a program without the protection";
  HWND window = StartWindow(program);
  RegDeleteTreeW(HKEY_CURRENT_USER, kAppKey);
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(Exists(marker)) << "the library beside the program was loaded";
  ASSERT_TRUE(op::Click(op::FindControl(window, {L"キャンセル", L"Button"})));
  EXPECT_EQ(ExitCode(), 6);
  EXPECT_FALSE(Exists(marker)) << "the library beside the program was loaded";
}

// With libraries taken from the system folder only, "参照..." still opens the system's folder
// dialog; closing it leaves the proposed folder as it was.
TEST_F(SfxWindowTest, BrowseOpensTheFolderDialog) {
  HWND window = StartWindow(exe);
  ASSERT_NE(window, nullptr);
  HWND edit = FolderEdit(window);
  ASSERT_NE(edit, nullptr);
  const std::wstring proposed = op::TextOf(edit);
  ASSERT_TRUE(op::Click(op::FindControl(window, {L"参照...", L"Button"})));
  HWND dialog = op::WaitForMessageBox(app.Id());
  ASSERT_NE(dialog, nullptr) << "no folder dialog";
  ASSERT_TRUE(op::CloseWindow(dialog));
  EXPECT_TRUE(op::WaitForWindowGone(dialog));
  EXPECT_EQ(op::TextOf(edit), proposed);
  ASSERT_TRUE(op::Click(op::FindControl(window, {L"キャンセル", L"Button"})));
  EXPECT_EQ(ExitCode(), 6);
}

// A fault inside the program (here: a thread started at an address that holds no code) ends it
// with a Japanese message and exit code 7, not silently and not in a crash dialog.
TEST_F(SfxWindowTest, AFaultEndsWithAMessageAndItsExitCode) {
  HWND window = StartWindow(exe);
  ASSERT_NE(window, nullptr);
  HANDLE thread = CreateRemoteThread(app.Handle(), nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(std::uintptr_t{0x10}),
                                     nullptr, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  CloseHandle(thread);
  const op::MessageBoxInfo fault = Answer(L"OK");
  EXPECT_EQ(fault.text, L"予期しないエラーが発生したため、展開を中止しました。展開先のファイルを確認してください。");
  EXPECT_EQ(fault.icon, op::BoxIcon::Stop);
  EXPECT_EQ(ExitCode(), 7);
}

}  // namespace
