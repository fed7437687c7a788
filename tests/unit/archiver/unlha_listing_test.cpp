// The add command remembers the archive its last add left (its end marker and names) so that a
// backup's further adds need not walk it again. What it remembers must never outlive the file it
// describes: an archive that was changed between two adds is walked again.
#include <gtest/gtest.h>

#include <algorithm>

#include "unlha_fixture.h"

namespace {

using namespace unlhatest;

std::wstring Add(const Sandbox& box, const std::wstring& archive, const std::wstring& base, const std::wstring& entry) {
  return L"a -a1 -w\"" + box.path().substr(0, box.path().size() - 1) + L"\" " + archive + L" " + base + L" " + entry;
}

std::wstring MakeSfx(const Sandbox& box, const std::wstring& archive, const std::wstring& destination) {
  return L"s -gw2 -x1 -w\"" + box.path().substr(0, box.path().size() - 1) + L"\" " + archive + L" " + destination;
}

// How often the name's bytes occur in the archive (its headers; the data here never holds them).
std::size_t TimesNamed(const std::wstring& archive, const std::string& name) {
  const auto bytes = ReadBytes(archive);
  if (!bytes) return 0;
  std::size_t times = 0;
  for (auto at = std::search(bytes->begin(), bytes->end(), name.begin(), name.end()); at != bytes->end();
       at = std::search(at + 1, bytes->end(), name.begin(), name.end()))
    ++times;
  return times;
}

// Unlha of a DLL loaded under a name of its own (a pool of kept threads of its own); the line is
// ASCII, as the sandbox paths are. -1 when the DLL has no Unlha.
int CallDll(HMODULE dll, const std::wstring& line, std::string* output) {
  using UnlhaFn = int(WINAPI*)(HWND, LPCSTR, LPSTR, DWORD);
  auto unlha = reinterpret_cast<UnlhaFn>(reinterpret_cast<void*>(GetProcAddress(dll, "Unlha")));
  if (!unlha) return -1;
  const std::string ansi(line.begin(), line.end());
  char buffer[256] = {};
  const int code = unlha(nullptr, ansi.c_str(), buffer, sizeof buffer);
  if (output) *output = buffer;
  return code;
}

// a.txt and b.txt in the sandbox's base\ folder, and a copy of the DLL under the name `dllName`
// (a pool of kept threads of its own, apart from CallUnlha's); the copy's path.
std::wstring TwoFilesAndADllCopy(const Sandbox& box, const wchar_t* dllName) {
  WriteBytes(box.path() + L"base\\a.txt", Text(3000));
  WriteBytes(box.path() + L"base\\b.txt", Text(4000));
  const std::wstring copy = box.path() + dllName;
  EXPECT_TRUE(CopyFileW(Beside(L"UNLHA32.DLL").c_str(), copy.c_str(), FALSE));
  return copy;
}

// The names the last add remembers still decide: an add of a name already in the archive (in any
// case) replaces that entry, also right after the add that stored it.
TEST(UnlhaListing, ANameTheLastAddStoredIsReplaced) {
  Sandbox box;
  const std::wstring base = box.path() + L"base\\";
  WriteBytes(base + L"a.txt", Text(10));
  WriteBytes(base + L"b.txt", Text(20));
  const std::wstring archive = box.path() + L"W.LZH";
  ASSERT_EQ(CallUnlha(Add(box, archive, base, L"a.txt")), 0);
  ASSERT_EQ(CallUnlha(Add(box, archive, base, L"b.txt")), 0);
  WriteBytes(base + L"b.txt", {'v', '2'});
  ASSERT_EQ(CallUnlha(Add(box, archive, base, L"B.TXT")), 0);
  WriteBytes(base + L"b.txt", {'v', '3'});
  ASSERT_EQ(CallUnlha(Add(box, archive, base, L"b.txt")), 0);
  EXPECT_EQ(TimesNamed(archive, "a.txt"), 1u);
  EXPECT_EQ(TimesNamed(archive, "b.txt"), 1u);
  const std::wstring out = box.path() + L"out\\";
  CreateDirectoryW(out.c_str(), nullptr);
  ASSERT_EQ(CallUnlha(MakeSfx(box, archive, out)), 0);
  ASSERT_EQ(RunProgram(out + L"W.EXE", L"/s /d " + box.path() + L"r"), 0);
  EXPECT_TRUE(ReadBytes(box.path() + L"r\\a.txt") == Text(10));
  EXPECT_TRUE(ReadBytes(box.path() + L"r\\b.txt") == (Bytes{'v', '3'}));
}

// Between two adds to W the file is replaced by another archive made the same way (another
// layout, other names). The next add must go after that archive's entries, and replace an entry of
// its name that only the new archive holds.
TEST(UnlhaListing, AnArchiveChangedBetweenAddsIsWalkedAgain) {
  struct Case {
    const wchar_t* name;
    bool replacedByCopy;  // CopyFile over W (the same file, new bytes) or a rename over it (another file)
  };
  for (const Case& c : {Case{L"copy", true}, Case{L"rename", false}}) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    const std::wstring base = box.path() + L"base\\";
    WriteBytes(base + L"a.txt", Text(40));
    WriteBytes(base + L"b.txt", Text(2000));
    WriteBytes(base + L"c.bin", Pseudorandom(30000, 7));
    const std::wstring archive = box.path() + L"W.LZH";
    const std::wstring other = box.path() + L"OTHER.LZH";
    // The other archive: c.bin and an old b.txt, written after W's first add, so the add that
    // follows is the one that wrote W.
    ASSERT_EQ(CallUnlha(Add(box, other, base, L"c.bin")), 0);
    ASSERT_EQ(CallUnlha(Add(box, other, base, L"b.txt")), 0);
    ASSERT_EQ(CallUnlha(Add(box, archive, base, L"a.txt")), 0);
    if (c.replacedByCopy) {
      ASSERT_TRUE(CopyFileW(other.c_str(), archive.c_str(), FALSE));
    } else {
      ASSERT_TRUE(MoveFileExW(other.c_str(), archive.c_str(), MOVEFILE_REPLACE_EXISTING));
    }
    WriteBytes(base + L"b.txt", Text(5));
    WriteBytes(base + L"a.txt", Text(7));
    ASSERT_EQ(CallUnlha(Add(box, archive, base, L"b.txt")), 0);
    ASSERT_EQ(CallUnlha(Add(box, archive, base, L"a.txt")), 0);

    const std::wstring out = box.path() + L"out\\";
    CreateDirectoryW(out.c_str(), nullptr);
    std::string output;
    ASSERT_EQ(CallUnlha(MakeSfx(box, archive, out), &output), 0) << output;
    const std::wstring restored = box.path() + L"r";
    ASSERT_EQ(RunProgram(out + L"W.EXE", L"/s /d " + restored), 0);
    EXPECT_TRUE(ReadBytes(restored + L"\\c.bin") == Pseudorandom(30000, 7));
    EXPECT_TRUE(ReadBytes(restored + L"\\b.txt") == Text(5));
    EXPECT_TRUE(ReadBytes(restored + L"\\a.txt") == Text(7));
    // The archive holds each name once: b.txt was replaced, not added a second time.
    EXPECT_EQ(TimesNamed(archive, "b.txt"), 1u);
  }
}

// The convert after this process's adds does not decode again what the adds decoded in memory: it
// compares the CRC-32 of each entry's packed bytes with what the add saw. A byte changed in place
// with the file's size and last write time put back (the archive looks as the add left it) is
// still found.
TEST(UnlhaListing, TheConvertFindsDamageTheArchivesStampDoesNotShow) {
  Sandbox box;
  const std::wstring base = box.path() + L"base\\";
  WriteBytes(base + L"a.txt", Text(20000));
  WriteBytes(base + L"c.bin", Pseudorandom(3000, 9));
  const std::wstring archive = box.path() + L"W.LZH";
  ASSERT_EQ(CallUnlha(Add(box, archive, base, L"a.txt")), 0);
  ASSERT_EQ(CallUnlha(Add(box, archive, base, L"c.bin")), 0);
  const std::wstring out = box.path() + L"out\\";
  CreateDirectoryW(out.c_str(), nullptr);
  ASSERT_EQ(CallUnlha(MakeSfx(box, archive, out)), 0);  // sound: converts, and again after it
  ASSERT_EQ(CallUnlha(MakeSfx(box, archive, out)), 0);

  HANDLE file = CreateFileW(archive.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  FILETIME created, accessed, written;
  ASSERT_TRUE(GetFileTime(file, &created, &accessed, &written));
  std::uint8_t header[2] = {};
  DWORD done = 0;
  ASSERT_TRUE(ReadFile(file, header, 2, &done, nullptr));
  // Inside a.txt's packed data: the first entry, right after its header.
  LARGE_INTEGER at;
  at.QuadPart = (header[0] | (header[1] << 8)) + 200;
  std::uint8_t byte = 0;
  ASSERT_TRUE(SetFilePointerEx(file, at, nullptr, FILE_BEGIN));
  ASSERT_TRUE(ReadFile(file, &byte, 1, &done, nullptr));
  byte ^= 0x44;
  ASSERT_TRUE(SetFilePointerEx(file, at, nullptr, FILE_BEGIN));
  ASSERT_TRUE(WriteFile(file, &byte, 1, &done, nullptr));
  ASSERT_TRUE(SetFileTime(file, &created, &accessed, &written));
  CloseHandle(file);
  std::string output;
  EXPECT_EQ(CallUnlha(MakeSfx(box, archive, out), &output), 0x800C) << output;  // the data CRC error
}

// The threads an add keeps for the next add hold the DLL: a host that unloads it right after an
// add (no convert) does not pull the code from under them; they let it go once idle.
TEST(UnlhaListing, KeptThreadsHoldTheDllUntilTheyEnd) {
  Sandbox box;
  const std::wstring base = box.path() + L"base\\";
  const std::wstring copy = TwoFilesAndADllCopy(box, L"KEPTDLL.DLL");
  for (int round = 0; round < 2; ++round) {
    HMODULE dll = LoadLibraryW(copy.c_str());
    ASSERT_NE(dll, nullptr);
    std::string output;
    ASSERT_EQ(CallDll(dll, Add(box, box.path() + L"K" + std::to_wstring(round) + L".LZH", base, L"*.txt"), &output), 0) << output;
    FreeLibrary(dll);
    EXPECT_NE(GetModuleHandleW(copy.c_str()), nullptr) << "a kept thread holds the DLL";
    bool unloaded = false;
    for (int i = 0; i < 100 && !unloaded; ++i) {
      Sleep(100);
      unloaded = GetModuleHandleW(copy.c_str()) == nullptr;
    }
    EXPECT_TRUE(unloaded) << "the kept thread ended and let the DLL go";
  }
}

// A helper thread that has not begun by the time an add has done all the work itself (on a busy
// machine a new thread may start late) is not waited for: the add finishes its job itself and
// returns. Holding the loader lock keeps every new thread of this process from beginning.
TEST(UnlhaListing, AnAddDoesNotWaitForAHelperThatHasNotBegun) {
  Sandbox box;
  const std::wstring base = box.path() + L"base\\";
  // A DLL of its own, so that no thread kept by an earlier test takes the job.
  const std::wstring copy = TwoFilesAndADllCopy(box, L"LATEDLL.DLL");
  HMODULE dll = LoadLibraryW(copy.c_str());
  ASSERT_NE(dll, nullptr);
  using LockFn = LONG(NTAPI*)(ULONG, ULONG*, ULONG_PTR*);
  using UnlockFn = LONG(NTAPI*)(ULONG, ULONG_PTR);
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  auto lockLoader = reinterpret_cast<LockFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "LdrLockLoaderLock")));
  auto unlockLoader = reinterpret_cast<UnlockFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "LdrUnlockLoaderLock")));
  ASSERT_TRUE(lockLoader && unlockLoader);

  const std::wstring archive = box.path() + L"LATE.LZH";
  std::string output;
  ULONG_PTR cookie = 0;
  ASSERT_EQ(lockLoader(0, nullptr, &cookie), 0);
  const int code = CallDll(dll, Add(box, archive, base, L"*.txt"), &output);
  unlockLoader(0, cookie);
  EXPECT_EQ(code, 0) << output;
  EXPECT_EQ(TimesNamed(archive, "a.txt"), 1u);
  EXPECT_EQ(TimesNamed(archive, "b.txt"), 1u);
  FreeLibrary(dll);
}

}  // namespace
