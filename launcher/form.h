// The launcher's form: the start-up (FormCreate) and the three buttons. Everything that is not
// about controls lives in startup.cpp and flows.cpp.
#pragma once
#include "common/deploy_log.h"
#include "launcher/command_line.h"
#include "launcher/launcher_state.h"
#include "launcher/launcher_ui.h"
#include "launcher/list_rules.h"
#include "winui/winui.h"

namespace launcher {

class DoormanForm : public LauncherUi {
 public:
  DoormanForm();

  // Runs the start-up sequence, then shows the form and runs it until it closes. Returns the exit
  // code: the start-up's when it ended early or a guarded program runs, the flow's after a flow,
  // else "stopped by the operator".
  int Run();

  // A run from the command line with /new or /maintenance: the flow starts by itself once the form
  // is shown; boxes are shown as usual and also go to log.
  void StartByItself(const Switches& switches, const deploylog::DeployLog& log);

  void ShowMessage(const std::wstring& text, BoxIcon icon, const std::wstring& caption = kCaption) override;
  bool PrefecturalEdition() const override { return RBtnT.IsChecked(); }
  void Log(const std::wstring& line) override;
  void ShowWithoutLog(const std::wstring& text, BoxIcon icon) override;
  // What the flow did (None when no flow ran).
  Outcome LastOutcome() const { return outcome_; }

 private:
  void FormCreate();
  void ApplyStartMode();
  void BtnNewClick();
  void BtnMntClick();
  void BtnCanClick();
  void RunFlow(launchlist::FlowVariant variant);

  LauncherState state_;
  bool usable_ = false;
  bool flowRunning_ = false;
  int exitCode_ = kExitStopped;
  Outcome outcome_ = Outcome::None;
  const Switches* switches_ = nullptr;       // set by StartByItself
  const deploylog::DeployLog* log_ = nullptr;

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
