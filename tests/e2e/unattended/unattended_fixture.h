// The fixture of the unattended tests: a sandbox medium D:\<test name>\ with Doorman.exe, the
// recording stand-in or the real Stagehand.exe, and a batch file run by "cmd /c" from C:\ that
// starts the launcher and records %ERRORLEVEL% while the screen is watched.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/text.h"
#include "operator.h"
#include "tests/e2e/stagehand_install/install_fixture.h"

namespace unattendede2e {

using namespace std::chrono_literals;
using installe2e::Exists;
using installe2e::ReadBytes;
using installe2e::RemoveTree;
using installe2e::WriteBytes;

inline constexpr auto kBound = 120s;

// What an installation may leave on the machine; removed before and after each test.
inline const wchar_t* const kMachineFolders[] = {L"C:\\DMSH", L"D:\\DMSH", L"C:\\VORNICK_SYS", L"D:\\VORNICK_SYS"};

inline std::wstring FromUtf8(const std::string& s) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

inline std::vector<std::wstring> Lines(const std::wstring& all) {
  std::vector<std::wstring> lines;
  std::wistringstream in(all);
  for (std::wstring line; std::getline(in, line);) {
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

inline std::wstring ImageOf(DWORD processId) {
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
  if (!h) return {};
  wchar_t path[MAX_PATH * 2] = {};
  DWORD size = ARRAYSIZE(path);
  const bool ok = QueryFullProcessImageNameW(h, 0, path, &size);
  CloseHandle(h);
  return ok ? std::wstring(path, size) : std::wstring();
}

struct VisibleScan {
  std::wstring prefix;  // upper-cased medium folder
  std::set<std::wstring>* seen;
};

// Visible top-level windows of programs that lie on the medium, as "<program>: <caption>".
inline void CollectVisibleWindows(const std::wstring& medium, std::set<std::wstring>& seen) {
  VisibleScan scan{text::UpperAscii(medium), &seen};
  EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<VisibleScan*>(param);
        if (!IsWindowVisible(window)) return TRUE;
        DWORD id = 0;
        GetWindowThreadProcessId(window, &id);
        const std::wstring image = ImageOf(id);
        if (text::UpperAscii(image).rfind(s->prefix, 0) != 0) return TRUE;
        wchar_t caption[256] = {};
        GetWindowTextW(window, caption, 256);
        s->seen->insert(image + L": " + caption);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&scan));
}

struct BatchRun {
  std::optional<int> errorLevel;  // what the batch recorded; empty when it recorded nothing
  std::set<std::wstring> windows;  // visible windows of the medium's programs meanwhile
};

class Unattended : public testing::Test {
 protected:
  void SetUp() override {
    for (const wchar_t* folder : kMachineFolders) RemoveTree(folder);
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    name_ = L"ua_" + std::wstring(info->name(), info->name() + std::strlen(info->name()));
    medium_ = L"D:\\" + name_ + L"\\";
    log_ = L"D:\\" + name_ + L".log";
    calls_ = L"D:\\" + name_ + L".calls";
    env_ = L"D:\\" + name_ + L".env";
    TearDownFiles();
    ASSERT_TRUE(CreateDirectoryW(medium_.c_str(), nullptr));
    ASSERT_TRUE(
        CopyFileW((op::TestProgramFolder() + L"Doorman.exe").c_str(), (medium_ + L"Doorman.exe").c_str(), FALSE));
  }
  void TearDown() override {
    TearDownFiles();
    for (const wchar_t* folder : kMachineFolders) RemoveTree(folder);
  }
  void TearDownFiles() {
    RemoveTree(L"D:\\" + name_);
    for (const auto& file : {log_, calls_, env_, L"D:\\" + name_ + L".cmd", L"D:\\" + name_ + L".code",
                             L"D:\\" + name_ + L"B.cmd", L"D:\\" + name_ + L"B.code"})
      DeleteFileW(file.c_str());
  }

  // The recording stand-in as medium\relative with its result code ("none": writes nothing).
  void PlaceRecorder(const std::wstring& relative, const std::wstring& code, const std::wstring& hold = L"") {
    const std::wstring path = medium_ + relative;
    const std::wstring folder = path.substr(0, path.find_last_of(L'\\'));
    CreateDirectoryW(folder.c_str(), nullptr);
    ASSERT_TRUE(CopyFileW((op::TestProgramFolder() + L"doorman_recorder.exe").c_str(), path.c_str(), FALSE));
    const std::wstring ini = folder + L"\\recorder.ini";
    WritePrivateProfileStringW(L"rec", L"log", calls_.c_str(), ini.c_str());
    WritePrivateProfileStringW(L"rec", L"env", env_.c_str(), ini.c_str());
    WritePrivateProfileStringW(L"rec", L"code", code.c_str(), ini.c_str());
    WritePrivateProfileStringW(L"rec", L"hold", hold.c_str(), ini.c_str());
  }
  // Stagehand.exe with UNLHA32.DLL and a Stagehand.lst that copies a.txt to D:\DMSH\.
  void PlaceEngine(const std::string& content) {
    const std::wstring setup = medium_ + L"SETUP\\";
    CreateDirectoryW(setup.c_str(), nullptr);
    for (const wchar_t* file : {L"Stagehand.exe", L"UNLHA32.DLL"})
      ASSERT_TRUE(CopyFileW((op::TestProgramFolder() + file).c_str(), (setup + file).c_str(), FALSE));
    WriteBytes(setup + L"a.txt", content);
    WriteBytes(setup + L"Stagehand.lst",
               installe2e::Ansi(L"[SETUP]\r\nTITLE=無人試験\r\nVER=1.00\r\nVERSEC=ua\r\nHOLDER=DMSH\\\r\nDRIVE=D:\r\n"
                                L"[COMMANDS]\r\nCopy=a.txt\r\n"));
  }
  void WriteList(const std::wstring& init, const std::wstring& sections) {
    WriteBytes(medium_ + L"Doorman.lst",
               installe2e::Ansi(L"[INIT]\r\nTITLE=無人\r\nLOG=" + name_ + L".ini\r\n" + init + sections));
  }

  // Writes the batch D:\<name><tag>.cmd that starts Doorman.exe with switches and records
  // %ERRORLEVEL% in D:\<name><tag>.code; returns the batch's path.
  std::wstring WriteBatch(const std::wstring& switches, const std::wstring& tag = L"") {
    return WriteBatchWith(L"", switches, tag);
  }
  // The same with prelude (lines ending CR LF) before the launcher's line.
  std::wstring WriteBatchWith(const std::wstring& prelude, const std::wstring& switches, const std::wstring& tag = L"") {
    const std::wstring batch = L"D:\\" + name_ + tag + L".cmd";
    const std::wstring codeFile = L"D:\\" + name_ + tag + L".code";
    DeleteFileW(codeFile.c_str());
    // A blank before ">": "echo 2> file" would redirect the error output instead.
    WriteBytes(batch, installe2e::Ansi(L"@echo off\r\n" + prelude + L"\"" + medium_ + L"Doorman.exe\" " + switches +
                                       L"\r\necho %ERRORLEVEL% > " + codeFile + L"\r\n"));
    return batch;
  }
  // What the batch of tag recorded, once it did.
  std::optional<int> RecordedCode(const std::wstring& tag = L"") const {
    const std::string recorded = ReadBytes(L"D:\\" + name_ + tag + L".code");
    if (recorded == "<missing>") return std::nullopt;
    return std::atoi(recorded.c_str());
  }

  // Runs "cmd /c" on a batch that starts Doorman.exe with switches from C:\ and records
  // %ERRORLEVEL%, watching the screen until the batch has ended.
  BatchRun RunBatch(const std::wstring& switches, const std::wstring& prelude = L"") {
    const std::wstring batch = WriteBatchWith(prelude, switches);
    BatchRun run;
    op::Process cmd = op::Start(L"cmd /c " + batch, L"C:\\");
    EXPECT_TRUE(cmd.Valid());
    if (!cmd.Valid()) return run;
    const auto until = std::chrono::steady_clock::now() + kBound;
    while (cmd.IsRunning() && std::chrono::steady_clock::now() < until) {
      CollectVisibleWindows(medium_, run.windows);
      Sleep(20);
    }
    EXPECT_FALSE(cmd.IsRunning()) << "the batch did not end";
    run.errorLevel = RecordedCode();
    return run;
  }

  std::vector<std::wstring> DeployLog() const { return Lines(FromUtf8(ReadBytes(log_))); }
  // True when a line of the deploy log ends with text (after its time stamp and "[Doorman] ").
  bool Logged(const std::wstring& text) const {
    for (const auto& line : DeployLog())
      if (line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0) return true;
    return false;
  }
  std::string LogForMessage() const { return installe2e::Ansi(FromUtf8(ReadBytes(log_))); }
  // "<program>|<command line>|<current folder>" per started stand-in.
  std::vector<std::wstring> Calls() const {
    return Exists(calls_) ? Lines(FromUtf8(ReadBytes(calls_))) : std::vector<std::wstring>{};
  }
  std::wstring Log() const { return L"/log:" + log_; }

  std::wstring name_, medium_, log_, calls_, env_;
};

}  // namespace unattendede2e
