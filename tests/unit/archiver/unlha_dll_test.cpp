// UNLHA32.DLL through its entry point with real files, and the self-extracting program it writes,
// run unattended.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <set>
#include <thread>

#include "lzh_archive.h"
#include "lzh_header.h"
#include "lzh_header_write.h"
#include "tests/support/small_drive.h"
#include "tests/support/test_files.h"
#include "unlha_fixture.h"

namespace {

using namespace unlhatest;

struct SourceFile {
  std::wstring path;  // relative to the base folder
  Bytes bytes;
};

// Files of every kind the backup meets: empty, one byte, noise, runs, text over several blocks,
// Japanese names, nested folders.
std::vector<SourceFile> SampleFiles() {
  Bytes runs(300000, 'r');
  return {
      {L"empty.dat", {}},
      {L"one.dat", {'1'}},
      {L"noise.bin", Pseudorandom(200000, 1)},
      {L"runs.bin", runs},
      {L"data\\records.txt", Text(80000)},
      {L"data\\台帳\\データ表.txt", Text(300)},
      {L"data\\台帳\\ソフト.dat", Pseudorandom(5000, 2)},
      // Sibling folders, one named as the start of another, and a deeper one: the restore goes
      // from folder to folder in whatever order the walk found them.
      {L"data\\台帳2\\続き.txt", Text(40)},
      {L"data\\台\\短い.txt", Text(30)},
      {L"data\\a\\b\\deep.txt", Text(20)},
      {L"data\\a\\top.txt", Text(10)},
  };
}

std::wstring Add(const Sandbox& box, const std::wstring& archive, const std::wstring& base, const std::wstring& entry) {
  return L"a -a1 -w\"" + box.path().substr(0, box.path().size() - 1) + L"\" " + archive + L" " + base + L" " + entry;
}

std::wstring MakeSfx(const Sandbox& box, const std::wstring& archive, const std::wstring& destination) {
  return L"s -gw2 -x1 -w\"" + box.path().substr(0, box.path().size() - 1) + L"\" " + archive + L" " + destination;
}

// The whole backup road: three adds (wildcard, plain name, folder path), the convert, then the
// program restores every file byte for byte with its time stamp and attributes, unattended.
TEST(UnlhaDll, BacksUpAndTheProgramRestoresByteIdentical) {
  Sandbox box;
  const std::wstring base = box.path() + L"install dir\\";  // a blank, sent unquoted
  for (const auto& f : SampleFiles()) WriteBytes(base + f.path, f.bytes);
  SetFileAttributesW((base + L"one.dat").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  FILETIME old{};
  SYSTEMTIME st{2019, 4, 0, 1, 12, 30, 20, 0};
  SystemTimeToFileTime(&st, &old);
  {
    HANDLE h = CreateFileW((base + L"runs.bin").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    SetFileTime(h, nullptr, nullptr, &old);
    CloseHandle(h);
  }
  const std::wstring archive = box.path() + L"BACKUP.LZH";
  std::string output;
  EXPECT_EQ(CallUnlha(Add(box, archive, base, L"*.dat"), &output), 0) << output;
  EXPECT_EQ(CallUnlha(Add(box, archive, base, L"noise.bin")), 0);
  EXPECT_EQ(CallUnlha(Add(box, archive, base, L"runs.bin")), 0);
  EXPECT_EQ(CallUnlha(Add(box, archive, base, L"data")), 0);
  EXPECT_TRUE(FilesIn(box.path(), L"LHTMP*.LZH").empty());

  const std::wstring backupFolder = box.path() + L"退避 先\\";
  CreateDirectoryW(backupFolder.c_str(), nullptr);
  ASSERT_EQ(CallUnlha(MakeSfx(box, archive, backupFolder), &output), 0) << output;
  ASSERT_TRUE(Exists(backupFolder + L"BACKUP.EXE"));
  EXPECT_EQ(FilesIn(backupFolder, L"*").size(), 1u);

  const std::wstring restored = box.path() + L"restored";
  ASSERT_EQ(RunProgram(backupFolder + L"BACKUP.EXE", L"/s /d \"" + restored + L"\""), 0);
  for (const auto& f : SampleFiles()) EXPECT_TRUE(ReadBytes(restored + L"\\" + f.path) == f.bytes) << f.path.c_str();
  EXPECT_EQ(GetFileAttributesW((restored + L"\\one.dat").c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
            static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  WIN32_FILE_ATTRIBUTE_DATA data;
  ASSERT_TRUE(GetFileAttributesExW((restored + L"\\runs.bin").c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(CompareFileTime(&data.ftLastWriteTime, &old), 0);

  // Without /d the recorded folder is used; a newer file there is kept (exit 5) unless /y.
  WriteBytes(base + L"noise.bin", {'n', 'e', 'w'});
  {
    FILETIME later{};
    SYSTEMTIME future{2031, 1, 0, 1, 0, 0, 0, 0};
    SystemTimeToFileTime(&future, &later);
    HANDLE h = CreateFileW((base + L"noise.bin").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    SetFileTime(h, nullptr, nullptr, &later);
    CloseHandle(h);
  }
  EXPECT_EQ(RunProgram(backupFolder + L"BACKUP.EXE", L"/s"), 5);
  EXPECT_TRUE(ReadBytes(base + L"noise.bin") == (Bytes{'n', 'e', 'w'}));
  EXPECT_EQ(RunProgram(backupFolder + L"BACKUP.EXE", L"/s /y"), 0);
  EXPECT_TRUE(ReadBytes(base + L"noise.bin") == Pseudorandom(200000, 1));
}

// A convert of an archive larger than what it puts on the disk at a time (16 MiB, while it copies)
// writes the program in front of the archive's bytes unchanged, and that program restores.
TEST(UnlhaDll, ALargeArchiveIsConvertedWhole) {
  Sandbox box;
  const std::wstring base = box.path() + L"base\\";
  const Bytes big = Pseudorandom(40 << 20, 21);  // stored: does not compress
  WriteBytes(base + L"big.bin", big);
  WriteBytes(base + L"small.txt", Text(500));
  const std::wstring archive = box.path() + L"LARGE.LZH";
  ASSERT_EQ(CallUnlha(Add(box, archive, base, L"big.bin")), 0);
  ASSERT_EQ(CallUnlha(Add(box, archive, base, L"small.txt")), 0);
  const std::wstring out = box.path() + L"out\\";
  CreateDirectoryW(out.c_str(), nullptr);
  std::string output;
  ASSERT_EQ(CallUnlha(MakeSfx(box, archive, out), &output), 0) << output;
  const auto program = ReadBytes(out + L"LARGE.EXE");
  const auto stub = ReadBytes(StubPath());
  const auto lzh = ReadBytes(archive);
  ASSERT_TRUE(program && stub && lzh);
  ASSERT_EQ(program->size(), stub->size() + lzh->size());
  EXPECT_TRUE(std::equal(stub->begin(), stub->end(), program->begin()));
  EXPECT_TRUE(std::equal(lzh->begin(), lzh->end(), program->begin() + static_cast<std::ptrdiff_t>(stub->size())));
  ASSERT_EQ(RunProgram(out + L"LARGE.EXE", L"/s /d " + box.path() + L"r"), 0);
  EXPECT_TRUE(ReadBytes(box.path() + L"r\\big.bin") == big);
  EXPECT_TRUE(ReadBytes(box.path() + L"r\\small.txt") == Text(500));
}

// A second add of the same name replaces that entry; the others stay.
TEST(UnlhaDll, SecondAddReplacesTheEntryOfTheSameName) {
  Sandbox box;
  const std::wstring base = box.path() + L"base\\";
  WriteBytes(base + L"a.txt", Text(10));
  WriteBytes(base + L"b.txt", Text(20));
  const std::wstring archive = box.path() + L"W.LZH";
  ASSERT_EQ(CallUnlha(Add(box, archive, base, L"a.txt")), 0);
  ASSERT_EQ(CallUnlha(Add(box, archive, base, L"b.txt")), 0);
  WriteBytes(base + L"a.txt", {'v', '2'});
  ASSERT_EQ(CallUnlha(Add(box, archive, base, L"A.TXT")), 0);
  const std::wstring out = box.path() + L"out\\";
  CreateDirectoryW(out.c_str(), nullptr);
  ASSERT_EQ(CallUnlha(MakeSfx(box, archive, out)), 0);
  ASSERT_EQ(RunProgram(out + L"W.EXE", L"/s /d " + box.path() + L"r"), 0);
  EXPECT_TRUE(ReadBytes(box.path() + L"r\\a.txt") == (Bytes{'v', '2'}));
  EXPECT_TRUE(ReadBytes(box.path() + L"r\\b.txt") == Text(20));
}

// The restore folder may be written with "/", "..", or relative to the current folder: it is made
// a full path before the extractor's literal long paths are built on it.
TEST(UnlhaDll, RestoreFolderIsTakenAsAFullPath) {
  Sandbox box;
  const std::wstring base = box.path() + L"base\\";
  WriteBytes(base + L"a.txt", Text(10));
  const std::wstring archive = box.path() + L"F.LZH";
  ASSERT_EQ(CallUnlha(Add(box, archive, base, L"a.txt")), 0);
  ASSERT_EQ(CallUnlha(MakeSfx(box, archive, box.path())), 0);
  std::wstring slashed = box.path() + L"fwd\\x";
  for (auto& c : slashed) {
    if (c == L'\\') c = L'/';
  }
  ASSERT_EQ(RunProgram(box.path() + L"F.EXE", L"/s /d " + slashed), 0);
  EXPECT_TRUE(ReadBytes(box.path() + L"fwd\\x\\a.txt") == Text(10));
  ASSERT_EQ(RunProgram(box.path() + L"F.EXE", L"/s /d " + box.path() + L"base\\..\\dots"), 0);
  EXPECT_TRUE(ReadBytes(box.path() + L"dots\\a.txt") == Text(10));
}

// Bad input gives the fitting code, a text in the output buffer, and leaves no partial archive
// under the real name and no temporary file behind.
TEST(UnlhaDll, BadInputGivesTheFittingCode) {
  Sandbox box;
  const std::wstring base = box.path() + L"base\\";
  WriteBytes(base + L"a.txt", Text(100));
  WriteBytes(base + L"x\u0E01.txt", Text(1));  // Thai: not in code page 932
  const std::wstring notLzh = box.path() + L"NOTLZH.LZH";
  WriteBytes(notLzh, Text(3));
  const std::wstring readOnly = box.path() + L"RO.LZH";
  ASSERT_EQ(CallUnlha(Add(box, readOnly, base, L"a.txt")), 0);
  const Bytes readOnlyBytes = ReadBytes(readOnly).value();
  SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
  const std::wstring good = box.path() + L"GOOD.LZH";
  ASSERT_EQ(CallUnlha(Add(box, good, base, L"a.txt")), 0);
  Bytes damaged = ReadBytes(good).value();
  damaged[damaged.size() - 20] ^= 0x55;
  const std::wstring bad = box.path() + L"BAD.LZH";
  WriteBytes(bad, damaged);
  const std::wstring out = box.path() + L"out\\";
  CreateDirectoryW(out.c_str(), nullptr);
  const std::wstring work = L"-w\"" + box.path().substr(0, box.path().size() - 1) + L"\" ";
  const std::wstring fresh = box.path() + L"NEW.LZH";

  struct Case {
    const char* name;
    std::wstring command;
    int code;
  };
  const std::vector<Case> cases = {
      {"unknown command", L"x " + work + fresh + L" " + base + L" a.txt", 32796},
      {"unknown switch", L"a -r " + work + fresh + L" " + base + L" a.txt", 32796},
      {"entry matches nothing", Add(box, fresh, base, L"missing.txt"), 32783},
      {"wildcard matches nothing", Add(box, fresh, base, L"*.none"), 32783},
      {"entry climbs out", Add(box, fresh, base, L"..\\NOTLZH.LZH"), 32796},
      {"name outside the code page", Add(box, fresh, base, L"x*.txt"), 32781},
      {"archive is not LZH", Add(box, notLzh, base, L"a.txt"), 32795},
      {"archive is read-only", Add(box, readOnly, base, L"a.txt"), 32807},
      {"work folder missing", L"a -a1 -w\"" + box.path() + L"nowhere\" " + fresh + L" " + base + L" a.txt", 32805},
      {"convert: archive missing", MakeSfx(box, box.path() + L"NONE.LZH", out), 32792},
      {"convert: not LZH", MakeSfx(box, notLzh, out), 32795},
      {"convert: damaged data", MakeSfx(box, bad, out), 32780},
      {"convert: destination missing", MakeSfx(box, good, box.path() + L"nowhere\\"), 32786},
  };
  for (const auto& c : cases) {
    std::string output;
    EXPECT_EQ(CallUnlha(c.command, &output), c.code) << c.name << ": " << output;
    EXPECT_FALSE(output.empty()) << c.name;
  }
  EXPECT_FALSE(Exists(fresh));
  EXPECT_TRUE(ReadBytes(notLzh) == Text(3));
  EXPECT_TRUE(ReadBytes(readOnly) == readOnlyBytes);
  EXPECT_TRUE(FilesIn(out, L"*").empty());
  EXPECT_TRUE(FilesIn(box.path(), L"LHTMP*").empty());
}

// The stored paths of an archive, components joined with '\', read by our own header reader.
std::set<std::wstring> StoredPaths(const std::wstring& archive) {
  struct Memory {
    Bytes bytes;
    std::size_t pos = 0;
    static std::size_t Read(void* context, std::uint8_t* buffer, std::size_t size) {
      auto* m = static_cast<Memory*>(context);
      const std::size_t n = std::min(size, m->bytes.size() - m->pos);
      std::memcpy(buffer, m->bytes.data() + m->pos, n);
      m->pos += n;
      return n;
    }
  } memory{ReadBytes(archive).value_or(Bytes{})};
  std::set<std::wstring> paths;
  std::vector<std::uint8_t> header(lzh::kMaxHeaderSize + 1);
  lzh::HeaderInfo info;
  while (lzh::ReadNextHeader(&Memory::Read, &memory, header.data(), info, memory.bytes.size() - memory.pos) ==
         lzh::HeaderStatus::kOk) {
    std::string path;
    lzh::ForEachPathComponent(info, [&](const std::uint8_t* bytes, std::size_t size) {
      if (!path.empty()) path += '\\';
      path.append(reinterpret_cast<const char*>(bytes), size);
      return true;
    });
    std::wstring wide(path.size(), L'\0');
    wide.resize(static_cast<std::size_t>(
        MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), wide.data(), static_cast<int>(wide.size()))));
    paths.insert(wide);
    memory.pos += static_cast<std::size_t>(info.packedSize);
  }
  return paths;
}

// Wildcards mean what they mean in a folder listing: "*.*" is every file, with a dot or not; "?"
// stands for one character; only files of the named folder are taken, not its subfolders.
TEST(UnlhaDll, WildcardsMatchAsInAFolderListing) {
  Sandbox box;
  const std::wstring base = box.path() + L"base\\";
  for (const wchar_t* name : {L"README", L"data.dat", L"a1.txt", L"a12.txt", L"台帳.dat", L"sub\\inner.dat", L"sub\\NOTES"})
    WriteBytes(base + name, Text(3));
  struct Case {
    const wchar_t* entry;
    std::set<std::wstring> stored;
  };
  const std::vector<Case> cases = {
      {L"*.*", {L"README", L"data.dat", L"a1.txt", L"a12.txt", L"台帳.dat"}},
      {L"*", {L"README", L"data.dat", L"a1.txt", L"a12.txt", L"台帳.dat"}},
      {L"*.DAT", {L"data.dat", L"台帳.dat"}},
      {L"a?.txt", {L"a1.txt"}},
      {L"a??.txt", {L"a12.txt"}},
      {L"READ??", {L"README"}},
      {L"sub\\*.*", {L"sub\\inner.dat", L"sub\\NOTES"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.entry)));
    const std::wstring archive = box.path() + L"W.LZH";
    DeleteFileW(archive.c_str());
    std::string output;
    ASSERT_EQ(CallUnlha(Add(box, archive, base, c.entry), &output), 0) << output;
    EXPECT_EQ(StoredPaths(archive), c.stored);
  }
  // A pattern longer than any name matches nothing, at once.
  EXPECT_EQ(CallUnlha(Add(box, box.path() + L"W.LZH", base, std::wstring(5000, L'*') + L"x")), 32783);
}

// Every path may come quoted: a base folder holding " -w" is a folder, not a work-folder switch,
// and an archive path holding ".lzh " is one name.
TEST(UnlhaDll, TakesQuotedPaths) {
  Sandbox box;
  const std::wstring base = box.path() + L"Sales -west\\";
  WriteBytes(base + L"a.txt", Text(10));
  WriteBytes(base + L"NOEXT", Text(4));
  const std::wstring folder = box.path() + L"x.lzh y\\";
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring work = box.path() + L"work dir";
  CreateDirectoryW(work.c_str(), nullptr);
  const std::wstring archive = folder + L"BK.LZH";
  std::string output;
  ASSERT_EQ(CallUnlha(L"a -a1 -w\"" + work + L"\" \"" + archive + L"\" \"" + base + L"\" *.*", &output), 0) << output;
  EXPECT_EQ(StoredPaths(archive), (std::set<std::wstring>{L"a.txt", L"NOEXT"}));
  const std::wstring out = box.path() + L"-out dir\\";
  CreateDirectoryW(out.c_str(), nullptr);
  ASSERT_EQ(CallUnlha(L"s -gw2 -x1 -w\"" + work + L"\" \"" + archive + L"\" \"" + out + L"\"", &output), 0) << output;
  ASSERT_EQ(RunProgram(out + L"BK.EXE", L"/s /d \"" + box.path() + L"r\""), 0);
  EXPECT_TRUE(ReadBytes(box.path() + L"r\\a.txt") == Text(10));
  EXPECT_TRUE(ReadBytes(box.path() + L"r\\NOEXT") == Text(4));
  EXPECT_TRUE(FilesIn(work + L"\\", L"*").empty());
}

// The DLL's temporary files carry the calling process's id, so a caller removes only its own:
// "LHTMP" + 8 upper-case hex digits + "-" + 4 hex digits + ".LZH".
TEST(UnlhaDll, TemporaryNamesCarryTheProcessId) {
  Sandbox box;
  const std::wstring base = box.path() + L"base\\";
  WriteBytes(base + L"big.bin", Pseudorandom(6 << 20, 9));
  const std::wstring archive = box.path() + L"T.LZH";
  std::atomic<bool> done{false};
  std::set<std::wstring> seen;
  std::thread watcher([&] {
    while (!done) {
      for (const auto& name : FilesIn(box.path(), L"LHTMP*")) seen.insert(name);
      Sleep(1);
    }
  });
  const int result = CallUnlha(Add(box, archive, base, L"big.bin"));
  done = true;
  watcher.join();
  ASSERT_EQ(result, 0);
  ASSERT_FALSE(seen.empty()) << "the temporary file was never seen";
  wchar_t prefix[16];
  wsprintfW(prefix, L"LHTMP%08X-", GetCurrentProcessId());
  for (const auto& name : seen) {
    SCOPED_TRACE(testing::PrintToString(name));
    ASSERT_EQ(name.size(), 22u);
    EXPECT_EQ(name.substr(0, 14), prefix);
    EXPECT_TRUE(std::all_of(name.begin() + 14, name.begin() + 18, [](wchar_t c) { return iswxdigit(c); }));
    EXPECT_EQ(name.substr(18), L".LZH");
  }
  EXPECT_TRUE(FilesIn(box.path(), L"LHTMP*").empty());
}

// A backup that fills the disk fails with the write error and leaves neither an archive nor a
// temporary file on that disk.
TEST(UnlhaDll, AFullDiskLeavesNoTemporaryFile) {
  VARNEL_REQUIRE_SMALL_DRIVE();
  Sandbox box;
  const std::wstring base = box.path() + L"base\\";
  WriteBytes(base + L"big.bin", Pseudorandom(6 << 20, 3));  // does not compress: more than S: holds
  const std::wstring folder = L"S:\\unlhafull\\";
  CreateDirectoryW(folder.c_str(), nullptr);
  std::string output;
  EXPECT_EQ(CallUnlha(L"a -a1 -w\"S:\\unlhafull\" " + folder + L"FULL.LZH " + base + L" big.bin", &output), 32787) << output;
  EXPECT_TRUE(FilesIn(folder, L"*").empty());
  testfiles::RemoveTree(folder);
}

// The fixture's own rule: a missing file is not an empty one.
// A second add goes after the first one's entries in place; when the disk fills up in its middle,
// the archive is cut back to exactly what it was (length and end marker), and it still restores.
TEST(UnlhaDll, AFullDiskDuringAnAppendLeavesTheArchiveAsItWas) {
  VARNEL_REQUIRE_SMALL_DRIVE();
  Sandbox box;
  const std::wstring base = box.path() + L"base\\";
  WriteBytes(base + L"first.txt", Text(2000));
  WriteBytes(base + L"big.bin", Pseudorandom(6 << 20, 4));  // does not compress: more than S: holds
  WriteBytes(base + L"second.txt", Text(300));
  const std::wstring folder = L"S:\\unlhaappend\\";
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring archive = folder + L"APPEND.LZH";
  const std::wstring work = L"a -a1 -w\"S:\\unlhaappend\" " + archive + L" " + base;
  ASSERT_EQ(CallUnlha(work + L" first.txt"), 0);
  const auto before = ReadBytes(archive);
  ASSERT_TRUE(before);
  std::string output;
  EXPECT_EQ(CallUnlha(work + L" big.bin", &output), 32787) << output;
  EXPECT_TRUE(ReadBytes(archive) == before);
  EXPECT_EQ(FilesIn(folder, L"*").size(), 1u);  // no temporary left beside it
  // The next add appends to the same file (no copy put in its place): the old bytes stay as they
  // were, in front.
  auto fileId = [&] {
    HANDLE file = CreateFileW(archive.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    return (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  };
  const std::uint64_t idBefore = fileId();
  ASSERT_EQ(CallUnlha(work + L" second.txt"), 0);
  EXPECT_EQ(fileId(), idBefore);
  const auto after = ReadBytes(archive);
  ASSERT_TRUE(after);
  ASSERT_GT(after->size(), before->size());
  EXPECT_TRUE(std::equal(before->begin(), before->end() - 1, after->begin()));
  const std::wstring out = box.path() + L"out\\";
  CreateDirectoryW(out.c_str(), nullptr);
  ASSERT_EQ(CallUnlha(MakeSfx(box, archive, out)), 0);
  ASSERT_EQ(RunProgram(out + L"APPEND.EXE", L"/s /d " + box.path() + L"r"), 0);
  EXPECT_TRUE(ReadBytes(box.path() + L"r\\first.txt") == Text(2000));
  EXPECT_TRUE(ReadBytes(box.path() + L"r\\second.txt") == Text(300));
  testfiles::RemoveTree(folder);
}

TEST(UnlhaFixture, TellsAMissingFileFromAnEmptyOne) {
  Sandbox box;
  WriteBytes(box.path() + L"empty.dat", {});
  EXPECT_EQ(ReadBytes(box.path() + L"empty.dat"), Bytes{});
  EXPECT_EQ(ReadBytes(box.path() + L"missing.dat"), std::nullopt);
  EXPECT_FALSE(ReadBytes(box.path() + L"missing.dat") == Bytes{});
}

// Paths longer than MAX_PATH are stored and restored.
TEST(UnlhaDll, HandlesAPathOf300Characters) {
  Sandbox box;
  const std::wstring base = box.path() + L"b\\";
  std::wstring deep = std::wstring(100, L'd') + L"\\" + std::wstring(100, L'e') + L"\\" + std::wstring(90, L'f') + L".txt";
  const std::wstring full = L"\\\\?\\" + base + deep;
  WriteBytes(full, Text(5));
  ASSERT_TRUE(Exists(full));
  const std::wstring archive = box.path() + L"L.LZH";
  std::string output;
  ASSERT_EQ(CallUnlha(Add(box, archive, base, std::wstring(100, L'd')), &output), 0) << output;
  ASSERT_EQ(CallUnlha(MakeSfx(box, archive, box.path())), 0);
  ASSERT_EQ(RunProgram(box.path() + L"L.EXE", L"/s /d " + box.path() + L"r"), 0);
  EXPECT_TRUE(ReadBytes(L"\\\\?\\" + box.path() + L"r\\" + deep) == Text(5));
}

// A deep tree is walked whole, on a thread with a small (64 KiB) stack: every folder and the file
// at the bottom reach the archive with their full paths. (Wine's path length keeps the tree too
// shallow here to exhaust the stack of a walk that recursed: this holds the walk's result.)
TEST(UnlhaDll, WalksADeepTreeOnASmallStack) {
  Sandbox box;
  const std::wstring base = box.path() + L"b\\";
  std::wstring folder = L"\\\\?\\" + base + L"t";
  constexpr int kDepth = 200;
  ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + base).c_str(), nullptr));
  for (int i = 0; i < kDepth; ++i) {
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr)) << i;
    if (i + 1 < kDepth) folder += L"\\d";
  }
  WriteBytes(folder + L"\\bottom.txt", Text(3));
  const std::wstring archive = box.path() + L"D.LZH";
  struct Call {
    std::wstring command;
    int result = -1;
  } call{Add(box, archive, base, L"t")};
  HANDLE thread = CreateThread(
      nullptr, 64 << 10,
      [](void* context) -> DWORD {
        auto* c = static_cast<Call*>(context);
        c->result = CallUnlha(c->command);
        return 0;
      },
      &call, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, 300000), WAIT_OBJECT_0);
  CloseHandle(thread);
  ASSERT_EQ(call.result, 0);
  const auto bytes = ReadBytes(archive);
  ASSERT_TRUE(bytes);
  int entries = 0;
  std::size_t deepest = 0;
  for (std::size_t at = 0; at + 2 < bytes->size() && (*bytes)[at] != 0;) {
    const std::size_t size = (*bytes)[at] | ((*bytes)[at + 1] << 8);
    lzh::HeaderInfo info;
    ASSERT_EQ(lzh::ParseLevel2Header(bytes->data() + at, size, info), lzh::HeaderStatus::kOk);
    deepest = std::max(deepest, lzh::EntryPath(info).size());
    ++entries;
    at += size + static_cast<std::size_t>(info.packedSize);
  }
  EXPECT_EQ(entries, kDepth + 1);
  EXPECT_EQ(deepest, std::size_t{kDepth} + 1);  // "t", "d" at each level below, "bottom.txt"
}

// The output text is cut to the buffer and NUL-terminated.
TEST(UnlhaDll, CutsTheOutputToTheBuffer) {
  HMODULE dll = GetModuleHandleW(L"UNLHA32.DLL");
  if (!dll) CallUnlha(L"");
  dll = GetModuleHandleW(L"UNLHA32.DLL");
  auto unlha = reinterpret_cast<int(WINAPI*)(HWND, LPCSTR, LPSTR, DWORD)>(reinterpret_cast<void*>(GetProcAddress(dll, "Unlha")));
  ASSERT_NE(unlha, nullptr);
  char buffer[8];
  std::memset(buffer, 'X', sizeof buffer);
  EXPECT_EQ(unlha(nullptr, "q", buffer, 5), 32796);
  EXPECT_EQ(buffer[4], '\0');
  EXPECT_EQ(buffer[5], 'X');
  EXPECT_EQ(unlha(nullptr, "q", nullptr, 0), 32796);
}

// A self-extractor whose archive names a place outside the target, or whose data is damaged,
// writes nothing outside the target and leaves no file under a real name.
TEST(UnlhaSfx, RefusesUnsafeNamesAndDamagedData) {
  Sandbox box;
  const Bytes stub = ReadBytes(StubPath()).value();
  ASSERT_FALSE(stub.empty());
  auto program = [&](const std::vector<std::string>& path, const Bytes& data, std::uint16_t crc) {
    lzh::EntryMeta meta;
    meta.method = lzh::Method::kStored;
    meta.path = path;
    meta.packedSize = meta.originalSize = data.size();
    meta.dataCrc = crc;
    std::vector<std::uint8_t> header;
    EXPECT_TRUE(lzh::BuildLevel2Header(meta, header));
    Bytes exe = stub;
    exe.insert(exe.end(), header.begin(), header.end());
    exe.insert(exe.end(), data.begin(), data.end());
    exe.push_back(0);
    return exe;
  };
  const Bytes payload = {'e', 'v', 'i', 'l'};
  const std::uint16_t payloadCrc = 0x3C4D;  // not checked for the unsafe names: they stop first
  struct Case {
    const char* name;
    std::vector<std::string> path;
    int exitCode;
  };
  const std::vector<Case> cases = {
      {"climbing", {"..", "escaped.txt"}, 4},
      {"drive", {"C:", "escaped.txt"}, 4},
      {"separator in the name", {"\\escaped.txt"}, 4},
      {"device name", {"CON"}, 4},
      {"damaged data", {"victim.txt"}, 2},
  };
  for (const auto& c : cases) {
    const std::wstring exe = box.path() + L"case.exe";
    WriteBytes(exe, program(c.path, payload, payloadCrc));
    const std::wstring target = box.path() + L"target";
    EXPECT_EQ(RunProgram(exe, L"/s /d " + target), c.exitCode) << c.name;
    EXPECT_FALSE(Exists(box.path() + L"escaped.txt")) << c.name;
    EXPECT_FALSE(Exists(target + L"\\victim.txt")) << c.name;
    EXPECT_TRUE(FilesIn(target + L"\\", L"*").empty()) << c.name;
  }
}

}  // namespace

namespace {

// Not a check of its own: writes an archive and a self-extractor onto drive D: (a folder of the
// build tree) for lhasa_reads_dll_output.sh, which reads them with lhasa on the host.
TEST(LhasaSamples, DISABLED_WriteToDriveD) {
  const std::wstring root = L"D:\\lzhsamples\\";
  const std::wstring base = root + L"src\\";
  const std::wstring archive = root + L"SAMPLES.LZH";
  const std::wstring out = root + L"out\\";
  DeleteFileW(archive.c_str());
  DeleteFileW((out + L"SAMPLES.EXE").c_str());
  CreateDirectoryW(root.c_str(), nullptr);
  CreateDirectoryW(out.c_str(), nullptr);
  for (const auto& f : SampleFiles()) WriteBytes(base + f.path, f.bytes);
  const std::wstring work = L"-w\"" + root.substr(0, root.size() - 1) + L"\" ";
  ASSERT_EQ(CallUnlha(L"a -a1 " + work + archive + L" " + base + L" *.dat"), 0);
  ASSERT_EQ(CallUnlha(L"a -a1 " + work + archive + L" " + base + L" *.bin"), 0);
  ASSERT_EQ(CallUnlha(L"a -a1 " + work + archive + L" " + base + L" data"), 0);
  ASSERT_EQ(CallUnlha(L"s -gw2 -x1 " + work + archive + L" " + out), 0);
}

}  // namespace
