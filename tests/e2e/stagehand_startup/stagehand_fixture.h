// A sandbox with Stagehand.exe and its Stagehand.lst, and the started program's form.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "operator.h"

namespace stagehande2e {

// Removes a folder with everything in it.
void RemoveTree(const std::wstring& folder);

// Shift-JIS bytes, as the setup list is stored.
std::string Ansi(const std::wstring& s);

class StagehandTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes the setup list beside the program (bytes as given).
  void WriteListBytes(const std::string& bytes);
  void WriteList(const std::wstring& text) { WriteListBytes(Ansi(text)); }

  // Starts the sandbox's Stagehand.exe with this argument text.
  void Start(const std::wstring& arguments = L"");
  // The quoted result file path of the sandbox, as the launcher passes it.
  std::wstring QuotedResult() const { return L"\"" + ResultFile() + L"\""; }
  std::wstring ResultFile() const { return dir_ + L"\\result.ini"; }
  // The value under Cond of the result file; nullopt-like "<none>" when the file is missing.
  std::wstring ResultCode(const std::wstring& key) const;
  bool ResultFileExists() const;

  // Waits for the form with its caption (title + " ") and the selection panel on the screen.
  HWND WaitForSelection(const std::wstring& caption);
  HWND Control(const wchar_t* name) const;

  // Clicks "中止" and waits for the program to end.
  void Cancel();

  op::Process app;
  HWND form = nullptr;
  std::wstring dir_;
};

}  // namespace stagehande2e
