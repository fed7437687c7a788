#pragma once
// A scripted stand-in for the setup form: records what the engine shows and answers message boxes
// from a queue (IDOK when the queue is empty).
#include <windows.h>

#include <deque>
#include <string>
#include <vector>

#include "setup/control/operator_ui.h"

namespace fakes {

struct ShownMessage {
  std::wstring text;
  std::wstring caption;
  unsigned flags;
};

class FakeOperator : public setup::OperatorUi {
 public:
  // Recorded.
  std::vector<std::pair<int, std::wstring>> statuses;
  std::vector<ShownMessage> messages;
  bool statusVisible = false;
  int statusKind = 0;
  bool animationRunning = false;
  bool selectionVisible = true;
  bool topmost = true;
  int topmostChanges = 0;
  int processed = 0;
  std::wstring cancelCaption = L"中止";

  // Scripted.
  std::deque<int> answers;
  std::wstring edit1, edit2, edit3;
  bool backupTicked = true;
  std::vector<std::wstring> drives{L"C:\\"};
  std::size_t selected = 0;

  void ShowStatus(int kind, const std::wstring& text) override {
    statuses.emplace_back(kind, text);
    if (!statusVisible) {
      statusKind = kind;
      animationRunning = true;
      statusVisible = true;
    }
    ++processed;
  }
  void HideStatus() override { statusVisible = false; }
  void StopStatusAnimation() override { animationRunning = false; }
  int Message(const std::wstring& text, const std::wstring& caption, unsigned flags) override {
    messages.push_back({text, caption, flags});
    if (answers.empty()) return IDOK;
    int a = answers.front();
    answers.pop_front();
    return a;
  }
  void ProcessMessages() override { ++processed; }
  void ShowSelectionPanel(bool visible) override { selectionVisible = visible; }
  std::wstring InstallFolderText() override { return edit1; }
  std::wstring BackupFolderText() override { return edit2; }
  std::wstring ServerText() override { return edit3; }
  void SetServerText(const std::wstring& text) override { edit3 = text; }
  bool BackupTicked() override { return backupTicked; }
  void SetCancelCaption(const std::wstring& caption) override { cancelCaption = caption; }
  std::vector<std::wstring> DriveItems() override { return drives; }
  std::wstring SelectedDrive() override { return selected < drives.size() ? drives[selected] : L""; }
  void SelectDriveQuietly(std::size_t index) override { selected = index; }
  void SetTopmost(bool on) override {
    topmost = on;
    ++topmostChanges;
  }
  void* OwnerWindow() override { return nullptr; }

  std::wstring LastMessage() const { return messages.empty() ? L"" : messages.back().text; }
};

}  // namespace fakes
