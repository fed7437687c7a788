// The fixture of the launcher's end-to-end tests: a sandbox medium D:\<name>\ with Doorman.exe and
// the recording stand-in (recorder.cpp) for the programs it starts, operated like a person would.
#pragma once
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/medium_manifest.h"
#include "common/scrambler.h"
#include "common/sha256.h"
#include "common/text.h"
#include "operator.h"
#include "winui/control_id.h"
#include "tests/support/test_files.h"
#include "tests/support/test_io.h"

namespace doormane2e {


using namespace std::chrono_literals;

// Build outputs, reached through T: (the build tree).
inline std::wstring BuildPath(const char* hostPath) {
  std::string rel = std::string(hostPath).substr(std::string(VARNEL_BINARY_DIR).size());
  std::wstring out = L"T:";
  for (char c : rel) out += (c == '/') ? L'\\' : static_cast<wchar_t>(c);
  return out;
}

using testfiles::Exists;
using testfiles::WriteBytes;
using testfiles::ReadBytes;

inline std::wstring FromUtf8(const std::string& s) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

using testfiles::RemoveTree;

inline std::wstring LongTempFolder() {
  wchar_t temp[MAX_PATH] = {}, longForm[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  GetLongPathNameW(temp, longForm, MAX_PATH);
  std::wstring t = longForm;
  if (t.back() != L'\\') t += L'\\';
  return t;
}

struct Call {
  std::wstring program;
  std::wstring commandLine;
  std::wstring folder;
};

// A medium folder D:\<name>\ with Doorman.exe and programs placed by the test.
class DoormanE2E : public testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    name_ = L"dm" + std::to_wstring(GetCurrentProcessId()) + L"x" + std::to_wstring(++counter);
    medium_ = L"D:\\" + name_ + L"\\";
    ASSERT_TRUE(CreateDirectoryW(medium_.c_str(), nullptr));
    log_ = L"D:\\" + name_ + L".log";
    DeleteFileW(log_.c_str());
    resultFile_ = LongTempFolder() + name_ + L".ini";
    ASSERT_TRUE(CopyFileW(BuildPath(DOORMAN_EXE).c_str(), (medium_ + L"Doorman.exe").c_str(), FALSE));
    testfiles::RemoveDataFolders();
  }
  void TearDown() override {
    if (doorman_.Valid() && doorman_.IsRunning()) doorman_.Terminate();
    if (doorman_.Valid()) doorman_.WaitForExit();
    testfiles::RemoveDataFolders();
    RemoveTree(medium_.substr(0, medium_.size() - 1));
    DeleteFileW(log_.c_str());
    DeleteFileW(resultFile_.c_str());
    for (const auto& path : cleanup_) {
      if (path.back() == L'\\') {
        RemoveTree(path);
      } else {
        DeleteFileW(path.c_str());
      }
    }
  }

  // Places the recorder as medium\<relative> with its result code ("none": writes nothing).
  void PlaceProgram(const std::wstring& relative, const std::wstring& code, const std::wstring& hold = L"") {
    const std::wstring path = medium_ + relative;
    const std::wstring folder = path.substr(0, path.find_last_of(L'\\'));
    CreateDirectoryW(folder.c_str(), nullptr);
    ASSERT_TRUE(CopyFileW(BuildPath(RECORDER_EXE).c_str(), path.c_str(), FALSE));
    const std::wstring ini = folder + L"\\recorder.ini";
    WritePrivateProfileStringW(L"rec", L"log", log_.c_str(), ini.c_str());
    WritePrivateProfileStringW(L"rec", L"code", code.c_str(), ini.c_str());
    WritePrivateProfileStringW(L"rec", L"hold", hold.c_str(), ini.c_str());
  }

  // Doorman.lst in the code page; "<M>" stands for the medium folder's name.
  void WriteList(std::wstring list) {
    for (std::size_t at; (at = list.find(L"<M>")) != std::wstring::npos;) list.replace(at, 3, name_);
    WriteBytes(medium_ + L"Doorman.lst", text::ToAnsi(list));
  }
  // A stale result file from an earlier run; the flow must delete it first.
  void WriteResultFileFirst() { WritePrivateProfileStringW(L"Cond", L"2", L"99", resultFile_.c_str()); }
  std::wstring Init(const std::wstring& extra = L"") {
    return L"[INIT]\r\nTITLE=テスト\r\nLOG=" + name_ + L".ini\r\n" + extra;
  }

  HWND StartDoorman() {
    doorman_ = op::Start(L"\"" + medium_ + L"Doorman.exe\"", medium_);
    if (!doorman_.Valid()) return nullptr;
    return op::WaitForWindow({doorman_.Id(), L"Doorman", L""});
  }
  HWND Control(HWND form, const wchar_t* name) { return op::FindControl(form, {L"", L"", winui::ControlId(name)}); }

  // Waits for the next message box, reads it and presses OK.
  op::MessageBoxInfo Answer(op::Millis bound = op::kWait) {
    HWND box = op::WaitForMessageBox(doorman_.Id(), L"", bound);
    if (!box) return {};
    op::MessageBoxInfo info = op::ReadMessageBox(box);
    op::ClickMessageBoxButton(box, L"OK");
    op::WaitForWindowGone(box);
    return info;
  }
  // The launcher's exit code once it has ended; empty while it runs.
  std::optional<DWORD> Ended() { return doorman_.WaitForExit(20s); }

  std::vector<Call> Calls() {
    std::vector<Call> calls;
    std::wistringstream in(FromUtf8(testfiles::FileContents(log_).value_or("")));  // no log: no call
    for (std::wstring line; std::getline(in, line);) {
      const auto a = line.find(L'|'), b = line.rfind(L'|');
      calls.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
    }
    return calls;
  }
  std::wstring SetupLine(const std::wstring& program, const std::wstring& drive, int step) {
    return L"D:\\" + name_ + L"\\" + program + L" " + drive + L" \"" + resultFile_ + L"\" " + std::to_wstring(step);
  }

  std::wstring name_, medium_, log_, resultFile_;
  std::vector<std::wstring> cleanup_;  // further folders (ending with a backslash) and files
  op::Process doorman_;
};

inline constexpr wchar_t kDone[] = L"インストールが完了しました。";
inline constexpr wchar_t kFailed[] = L"インストールに失敗しました。再度インストールを実行して下さい。";

}  // namespace doormane2e
