// The tree deletion on a tree far deeper than anyone makes by hand, as a user can plant one (each
// level made relative to the one above, so no path length limit of the system stops it).
#include <windows.h>
#include <winternl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/tree_delete.h"
#include "tests/support/test_files.h"

namespace {

using NtCreateFileCall = LONG(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER,
                                      ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);

// Creates folder (or file) `name` in `parent`; the new handle, or null.
HANDLE CreateIn(HANDLE parent, const std::wstring& name, bool folder) {
  static const auto call = reinterpret_cast<NtCreateFileCall>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtCreateFile")));
  UNICODE_STRING text;
  text.Buffer = const_cast<PWSTR>(name.c_str());
  text.Length = text.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  OBJECT_ATTRIBUTES attributes{};
  attributes.Length = sizeof(attributes);
  attributes.RootDirectory = parent;
  attributes.ObjectName = &text;
  IO_STATUS_BLOCK io{};
  HANDLE h = nullptr;
  constexpr ULONG kCreate = 2, kDirectory = 0x1, kNonDirectory = 0x40, kSynchronous = 0x20;
  const LONG status = call(&h, FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE | (folder ? 0 : FILE_WRITE_DATA),
                           &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           kCreate, (folder ? kDirectory : kNonDirectory) | kSynchronous, nullptr, 0);
  return status >= 0 ? h : nullptr;
}

struct Walk {
  const treedelete::Opened* folder;
  treedelete::Outcome outcome;
};

// Leaves the walk only kLeft bytes of this thread's stack: the stack of a real thread, made small
// here so that a tree of a few hundred levels (quick to make under Wine, which resolves every
// path on each open) stands for the thousands a 2 MiB stack takes with one call per level.
constexpr std::size_t kLeft = 40 * 1024;

__attribute__((noinline)) void DeleteWithPad(Walk* walk, volatile char* pad) {
  pad[0] = 0;
  walk->outcome = treedelete::DeleteContents(*walk->folder, treedelete::Rules{});
}

DWORD WINAPI DeleteOnThread(void* context) {
  // Windows 8 and later; the headers declare it only for those.
  using Limits = void(WINAPI*)(PULONG_PTR, PULONG_PTR);
  const auto limits = reinterpret_cast<Limits>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetCurrentThreadStackLimits")));
  ULONG_PTR low = 0, high = 0;
  if (!limits) return 1;
  limits(&low, &high);
  char here = 0;
  const auto left = reinterpret_cast<ULONG_PTR>(&here) - low;
  if (left <= kLeft) return 1;
  // alloca probes each page on the way down, so the stack grows as it would by calls.
  DeleteWithPad(static_cast<Walk*>(context), static_cast<volatile char*>(__builtin_alloca(left - kLeft)));
  return 0;
}

// 300 levels of one letter each, deleted with 40 KiB of stack left, too little for one call per
// level: the whole tree goes, the top folder stays.
TEST(TreeDeleteDepth, ATreeDeeperThanTheStackCouldHoldGoesWhole) {
  constexpr int kDepth = 300;
  const std::wstring top = L"D:\\deep-" + std::to_wstring(GetCurrentProcessId());
  testfiles::RemoveTree(top);  // of an earlier run that stopped midway
  ASSERT_TRUE(CreateDirectoryW(top.c_str(), nullptr));
  {
    std::vector<HANDLE> chain{CreateFileW(top.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
    ASSERT_NE(chain[0], INVALID_HANDLE_VALUE);
    for (int i = 0; i < kDepth && chain.back(); ++i) chain.push_back(CreateIn(chain.back(), L"d", true));
    const bool made = chain.back() != nullptr;
    if (made) CloseHandle(CreateIn(chain.back(), L"bottom.txt", false));
    for (HANDLE h : chain)
      if (h) CloseHandle(h);
    ASSERT_TRUE(made) << "the tree could not be made";
  }
  const auto folder = treedelete::OpenPath(top);
  ASSERT_TRUE(folder && folder->IsFolder());
  Walk walk{&*folder, {}};
  HANDLE thread = CreateThread(nullptr, 0, &DeleteOnThread, &walk, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, 120000), WAIT_OBJECT_0);
  DWORD ran = 1;
  GetExitCodeThread(thread, &ran);
  CloseHandle(thread);
  ASSERT_EQ(ran, 0u) << "the thread has too little stack to leave";
  EXPECT_EQ(walk.outcome.removed, 1);
  EXPECT_EQ(walk.outcome.leftOver, 0);
  EXPECT_FALSE(walk.outcome.failed);
  std::vector<std::wstring> names;
  EXPECT_TRUE(treedelete::ListNames(*folder, names));
  EXPECT_TRUE(names.empty());
  testfiles::RemoveTree(top);
}

}  // namespace
