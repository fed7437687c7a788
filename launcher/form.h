// The launcher's form: the start-up (FormCreate) and the three buttons. Everything that is not
// about controls lives in startup.cpp and flows.cpp.
#pragma once
#include "launcher/launcher_state.h"
#include "launcher/launcher_ui.h"
#include "launcher/list_rules.h"
#include "winui/winui.h"

namespace launcher {

class DoormanForm : public LauncherUi {
 public:
  DoormanForm();

  // Runs the start-up sequence, then shows the form and runs it until it closes.
  int Run();

  void ShowMessage(const std::wstring& text, BoxIcon icon, const std::wstring& caption = kCaption) override;
  bool PrefecturalEdition() const override { return RBtnT.IsChecked(); }

 private:
  void FormCreate();
  void ApplyStartMode();
  void BtnNewClick();
  void BtnMntClick();
  void BtnCanClick();
  void RunFlow(launchlist::FlowVariant variant);

  LauncherState state_;
  bool flowRunning_ = false;

  winui::Form Form1;
  winui::Picture imgBack;
  winui::Panel Panel1;
  winui::Picture Image3;
  winui::Label Label2;
  winui::ListBox ListBox1;
  winui::Button BtnNew;
  winui::Button BtnMnt;
  winui::Button BtnCan;
  winui::Panel Panel2;
  winui::RadioButton RBtnH;
  winui::RadioButton RBtnT;
};

}  // namespace launcher
