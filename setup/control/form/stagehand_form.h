// Form1 of the setup engine: the full-screen blue form with the title, the selection panel
// (Panel1) and the status panel (Panel2). It is the engine's OperatorUi.
#pragma once
#include <string>
#include <vector>

#include "setup/control/operator_ui.h"
#include "setup/control/setup_state.h"
#include "winui/winui.h"

namespace stagehand {

// The title (Label6 and its shadow Label7): bold italic, from 36 points down until it fits.
inline constexpr int kTitleStartPoints = 36;
winui::FontRef TitleFont(int points);

class TForm1 : public setup::OperatorUi {
 public:
  explicit TForm1(setup::SetupState& state);
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  winui::Form& Window() { return Form1; }

  // OperatorUi.
  void ShowStatus(int kind, const std::wstring& text) override;
  void HideStatus() override;
  void StopStatusAnimation() override;
  int Message(const std::wstring& text, const std::wstring& caption, unsigned flags) override;
  void ProcessMessages() override;
  void ShowSelectionPanel(bool visible) override;
  std::wstring InstallFolderText() override;
  std::wstring BackupFolderText() override;
  std::wstring ServerText() override;
  void SetServerText(const std::wstring& text) override;
  bool BackupTicked() override;
  void SetCancelCaption(const std::wstring& caption) override;
  std::vector<std::wstring> DriveItems() override;
  std::wstring SelectedDrive() override;
  void SelectDriveQuietly(std::size_t index) override;
  void SetTopmost(bool topmost) override;
  void* OwnerWindow() override;

 private:
  // Start-up (stagehand_startup.cpp).
  void FormCreate();
  void Timer1Timer();
  bool InitialiseSetup();
  void FitTitle();
  void PlaceHeader();
  void HideServerGroup();
  bool FillDriveList();
  void ChooseBackup();

  // Handlers (stagehand_handlers.cpp).
  void ComboBox1Change();
  void CheckBox1Click();
  void Button3Click();
  void Button4Click();
  bool FormKeyDown(const winui::KeyEvent& key);
  void Button1Click();
  void Button2Click();
  void FormClose();
  void RunInstallAndClose();

  // Status panel (stagehand_form.cpp).
  void StartStatusAnimation(int kind);
  void PostHeldStatus();
  void ApplyHeldStatus();

  void StopMessage(const std::wstring& text);
  void CentrePanel(winui::Panel& panel);

  setup::SetupState& state_;
  bool runStarted_ = false;  // one attempt per start
  // A hide or stop of the status panel held back, and whether a call to apply it is posted; see
  // HideStatus.
  bool hideHeld_ = false;
  bool stopHeld_ = false;
  bool heldPosted_ = false;

  winui::FontRef panelFont_;
  winui::FontRef titleFont_;

  // Parents before children: each control is created by its constructor.
  winui::Form Form1;
  winui::Picture imgBack;
  winui::Label Label7;
  winui::Label Label6;
  winui::Panel Panel1;
  winui::Picture Image3;
  winui::Label Label2;
  winui::GroupBox GroupBox1;
  winui::Label Label1;
  winui::GroupBox GroupBox2;
  winui::Label Label3;
  winui::Label Label4;
  winui::ComboBox ComboBox1;
  winui::Edit Edit1;
  winui::GroupBox GroupBox4;
  winui::Label Label9;
  winui::Edit Edit3;
  winui::Button Button4;
  winui::GroupBox GroupBox3;
  winui::CheckBox CheckBox1;
  winui::Label Label8;
  winui::Edit Edit2;
  winui::Button Button3;
  winui::Button Button1;
  winui::Button Button2;
  winui::Panel Panel2;
  winui::Label Label5;
  winui::Animation Animate1;
  winui::Timer Timer1;
};

}  // namespace stagehand
