#include "launcher/form.h"

#include "launcher/flows.h"
#include "launcher/list_rules.h"
#include "launcher/resource_ids.h"
#include "launcher/startup.h"
#include "launcher/unattended.h"

namespace launcher {
namespace {

constexpr int kClientWidth = 520;
constexpr int kClientHeight = 421;

winui::FontRef LargeFont() {
  winui::FontArgs args;
  args.pixels = 13;
  return winui::MakeFont(args);
}

winui::FormArgs Form1Args() {
  winui::FormArgs args;
  args.name = L"Form1";
  args.caption = L"Doorman";
  args.bounds = {0, 0, kClientWidth, kClientHeight};
  args.clientSize = true;
  args.background = winui::kWhite;
  args.iconResource = IDI_DOORMAN;
  args.font.pixels = 12;
  return args;
}

winui::MessageIcon ToMessageIcon(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::Error:
      return winui::MessageIcon::Stop;
    case BoxIcon::Warning:
      return winui::MessageIcon::Warning;
    case BoxIcon::Information:
      return winui::MessageIcon::Information;
  }
  return winui::MessageIcon::None;
}

}  // namespace

DoormanForm::DoormanForm()
    : Form1(Form1Args()),
      imgBack(Form1, {.name = L"imgBack", .bounds = {0, 0, 0, 0}, .kind = winui::PictureKind::Bitmap}),
      Panel1(Form1, {.name = L"Panel1", .bounds = {56, 49, 409, 305}, .colour = winui::kSilver, .bevel = true}),
      Image3(Panel1, {.name = L"Image3", .bounds = {16, 13, 32, 32}, .kind = winui::PictureKind::Icon,
                      .resource = IDI_DOORMAN}),
      Label2(Panel1, {.name = L"Label2", .bounds = {62, 24, 0, 0}, .text = L"Label2", .background = winui::kSilver,
                      .font = LargeFont()}),
      ListBox1(Panel1, {.name = L"ListBox1", .bounds = {16, 57, 377, 203}, .itemHeight = 12, .tabStop = false}),
      BtnNew(Panel1, {.name = L"BtnNew", .bounds = {16, 272, 113, 25}, .text = L"新規インストール", .font = LargeFont()}),
      BtnMnt(Panel1, {.name = L"BtnMnt", .bounds = {149, 272, 113, 25}, .text = L"メンテインストール",
                      .font = LargeFont()}),
      BtnCan(Panel1, {.name = L"BtnCan", .bounds = {283, 272, 113, 25}, .text = L"中止", .font = LargeFont()}),
      Panel2(Form1, {.name = L"Panel2", .bounds = {56, 360, 409, 33}, .colour = winui::kSilver, .bevel = false}),
      RBtnH(Panel2, {.name = L"RBtnH", .bounds = {48, 8, 185, 17}, .text = L"保険者版（市区町村・国保組合）",
                     .checked = true}),
      RBtnT(Panel2, {.name = L"RBtnT", .bounds = {272, 8, 89, 17}, .text = L"都道府県版"}) {
  BtnNew.onClick = [this] { BtnNewClick(); };
  BtnMnt.onClick = [this] { BtnMntClick(); };
  BtnCan.onClick = [this] { BtnCanClick(); };
}

int DoormanForm::Run() {
  FormCreate();
  Form1.ShowForm();
  if (switches_) {
    Form1.Post([this] {
      const launchlist::FlowVariant variant = VariantOf(switches_->mode);
      const int refused = CheckRequestedFlow(state_, usable_, variant, *this);
      if (refused != kExitDone) {
        exitCode_ = refused;
        Form1.Close();
        return;
      }
      if (switches_->edition == Edition::Prefecture) RBtnT.SetChecked(true);
      RunFlow(variant);
    });
  }
  winui::RunMessageLoop(Form1);
  return exitCode_;
}

void DoormanForm::StartByItself(const Switches& switches, const deploylog::DeployLog& log) {
  switches_ = &switches;
  log_ = &log;
  state_.newInstallDrive = switches.drive;
}

void DoormanForm::ShowMessage(const std::wstring& text, BoxIcon icon, const std::wstring& caption) {
  if (log_) LogBoxText(*log_, text, icon, caption);
  winui::ShowMessage({.text = text, .caption = caption, .icon = ToMessageIcon(icon), .owner = &Form1});
  if (log_) LogBoxAnswer(*log_, false);
}

void DoormanForm::ShowWithoutLog(const std::wstring& text, BoxIcon icon) {
  winui::ShowMessage({.text = text, .caption = kCaption, .icon = ToMessageIcon(icon), .owner = &Form1});
}

void DoormanForm::Log(const std::wstring& line) {
  if (log_) log_->Append(line);
}

void DoormanForm::FormCreate() {
  const std::wstring newInstallDrive = state_.newInstallDrive;
  state_ = LauncherState{};
  state_.newInstallDrive = newInstallDrive;
  ListBox1.Clear();

  Form1.CentreOnScreen();

  BtnNew.Disable();
  BtnMnt.Disable();
  Panel2.Hide();
  const winui::Rect outer = Form1.Bounds();
  imgBack.SetBounds({0, 0, outer.width, outer.height});
  imgBack.Stretch(outer.width, outer.height);
  imgBack.SendToBack();

  InitTexts texts;
  usable_ = RunStartup(state_, texts, *this);
  // The title and message lines read before any early end still show.
  if (texts.hasTitle) Label2.SetText(texts.title);
  for (const auto& line : texts.messages) ListBox1.Add(line);
  if (!usable_) exitCode_ = kExitStartup;
  if (usable_ && state_.startMode == -1) exitCode_ = kExitGuarded;
  if (usable_) ApplyStartMode();
}

void DoormanForm::ApplyStartMode() {
  const int mode = state_.startMode;
  BtnNew.SetEnabled(mode == 0 || mode == 1);
  BtnMnt.SetEnabled(mode == 0 || mode == 2);
  Panel2.SetVisible(mode == 0 || mode == 1);
}

// Presses during a running flow are refused: the flow's waits keep the window alive, so without
// this a second flow could start inside the first.
void DoormanForm::RunFlow(launchlist::FlowVariant variant) {
  flowRunning_ = true;
  BtnNew.Disable();
  BtnMnt.Disable();
  BtnCan.Disable();
  ShowWindow(Form1.Handle(), SW_MINIMIZE);
  exitCode_ = RunFlowAndReport(state_, variant, *this, &outcome_);
  Form1.Close();
}

void DoormanForm::BtnNewClick() {
  if (flowRunning_) return;
  RunFlow(launchlist::FlowVariant::NewInstall);
}

void DoormanForm::BtnMntClick() {
  if (flowRunning_) return;
  if (state_.settingsPath.empty()) {
    ShowMessage(L"Varnel.ini ファイルが見つかりません。", BoxIcon::Warning);
    return;
  }
  RunFlow(launchlist::FlowVariant::Maintenance);
}

void DoormanForm::BtnCanClick() {
  if (flowRunning_) return;
  Form1.Close();
}

}  // namespace launcher
