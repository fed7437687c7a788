// A medium folder with Stagehand.exe, its setup list and the files its commands copy, and the
// machine state a whole installation touches (install folders, VORNICK_SYS on C: and D:,
// Wpyxe.ini, the stand-in NetApi32.dll in the system folder), cleaned before and after each test.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "operator.h"
#include "tests/support/test_io.h"

namespace installe2e {

std::string Ansi(const std::wstring& s);
using testfiles::Exists;
using testfiles::ReadBytes;  // "<missing>" when it cannot be read
using testfiles::WriteBytes;
void RemoveTree(const std::wstring& folder);  // folder without a trailing backslash

class InstallTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The medium folder (no trailing backslash) and a file in it.
  const std::wstring& Medium() const { return dir_; }
  void WriteMedium(const std::wstring& name, const std::string& bytes) { WriteBytes(dir_ + L"\\" + name, bytes); }
  void WriteList(const std::wstring& text) { WriteMedium(L"Stagehand.lst", Ansi(text)); }
  // Puts the stand-in NetApi32.dll into the prefix's system folder in place of Wine's (put back
  // in TearDown) with its answer for NetShareAdd, and has Stagehand.exe take it (override native).
  void UseShareStandIn(unsigned answer);
  // Puts the stand-in beside the program, answering 0, as a stranger's library would lie there.
  void PutNetApiBesideProgram();
  // Wine's load order of NetApi32 for Stagehand.exe ("native", "native,builtin", ...).
  void SetNetApiOrder(const wchar_t* order);
  std::string ShareCalls() const { return ReadBytes(dir_ + L"\\netapi32-calls.txt"); }
  // Moves the medium (the program and its archiver) to C:\stagehand_install_e2e\<name>, e.g. a
  // start folder holding a blank; call before writing the medium's files.
  void UseStartFolder(const std::wstring& name);
  // Wpyxe.ini in the Windows folder with ProgramPath.
  void WritePyxeSettings(const std::wstring& programPath);

  void Start(const std::wstring& arguments);
  // An automatic run on drive (e.g. L"C:\\") reporting under key 1.
  void StartAutomatic(const std::wstring& drive) { Start(drive + L" " + QuotedResult() + L" 1"); }
  void StartInteractive() { Start(L"00 " + QuotedResult() + L" 1"); }
  std::wstring QuotedResult() const { return L"\"" + dir_ + L"\\result.ini\""; }
  std::wstring ResultCode() const;

  // The next message box of the program: its content, then the button pressed.
  op::MessageBoxInfo Answer(const std::wstring& button, HWND* box = nullptr);
  bool Ended() { return app.WaitForExit(op::Millis(60000)).has_value(); }
  HWND WaitForForm(const std::wstring& caption);
  HWND Control(const wchar_t* name) const;

  op::Process app;
  HWND form = nullptr;
  std::wstring dir_;
};

}  // namespace installe2e
