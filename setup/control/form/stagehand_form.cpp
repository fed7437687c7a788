#include "setup/control/form/stagehand_form.h"

#include <windows.h>

#include "common/message_box.h"
#include "setup/control/res/resource.h"

namespace stagehand {
namespace {

constexpr winui::Colour kFormBlue = winui::Rgb(0, 128, 192);
constexpr int kPanelFontPixels = 13;

winui::FormArgs Form1Args() {
  winui::FormArgs a;
  a.name = L"Form1";
  a.placement = winui::Placement::FullScreen;
  a.background = kFormBlue;
  a.keyPreview = true;
  a.applicationTitle = L"インストーラ";
  a.iconResource = IDI_STAGEHAND;
  return a;  // the form's own font: the face at 12 pixels, Shift-JIS
}

// A label of the panels: silver like its panel, sized to its text.
winui::LabelArgs PanelLabel(const wchar_t* name, winui::Rect at, const wchar_t* text) {
  winui::LabelArgs a;
  a.name = name;
  a.bounds = at;
  a.text = text;
  a.background = winui::kSilver;
  return a;
}

winui::LabelArgs TitleLabel(const wchar_t* name, winui::Rect at, winui::Colour colour,
                            winui::FontRef font) {
  winui::LabelArgs a;
  a.name = name;
  a.bounds = at;
  a.transparent = true;
  a.colour = colour;
  a.font = std::move(font);
  return a;
}

// The start message beside the icon. A long setup title ("Varnel 都道府県版 追加モジュール") made the
// one-line label run past the panel's right edge, cutting the message's end: it wraps within the
// group boxes' right edge instead (see PlaceHeader).
winui::LabelArgs HeaderLabel() {
  winui::LabelArgs a = PanelLabel(L"Label2", {62, 24, 393 - 62, 0}, L"");
  a.wordWrap = true;
  return a;
}

winui::LabelArgs NotesLabel() {
  winui::LabelArgs a = PanelLabel(L"Label1", {8, 16, 361, 119}, L"");
  a.autoSize = false;
  a.wordWrap = true;
  return a;
}

winui::LabelArgs StatusLabel() {
  winui::LabelArgs a = PanelLabel(L"Label5", {11, 10, 267, 13}, L"");
  a.autoSize = false;
  a.align = winui::Align::Centre;
  return a;
}

winui::EditArgs EditField(const wchar_t* name, winui::Rect at) {
  winui::EditArgs a;
  a.name = name;
  a.bounds = at;
  return a;
}

winui::EditArgs InstallFolderEdit() {
  winui::EditArgs a = EditField(L"Edit1", {72, 37, 295, 21});
  a.readOnly = true;
  a.colour = winui::kButtonFace;
  return a;
}

winui::EditArgs ServerEdit() {
  winui::EditArgs a = EditField(L"Edit3", {71, 15, 271, 20});
  a.tabStop = false;
  return a;
}

winui::ButtonArgs PanelButton(const wchar_t* name, winui::Rect at, const wchar_t* text,
                              const wchar_t* hint = L"") {
  winui::ButtonArgs a;
  a.name = name;
  a.bounds = at;
  a.text = text;
  a.hint = hint;
  return a;
}

winui::CheckBoxArgs BackupCheck() {
  winui::CheckBoxArgs a;
  a.name = L"CheckBox1";
  // 10 pixels wider than the 74 first laid out: the caption was cut short by its last character.
  a.bounds = {12, 17, 84, 17};
  a.text = L"退避を行う";
  a.checked = true;
  return a;
}

winui::PanelArgs HiddenPanel(const wchar_t* name, int width, int height, winui::FontRef font) {
  winui::PanelArgs a;
  a.name = name;
  a.bounds = {0, 0, width, height};  // centred on the screen by the form
  a.colour = winui::kSilver;
  a.visible = false;
  a.font = std::move(font);
  return a;
}

winui::GroupBoxArgs Group(const wchar_t* name, winui::Rect at, const wchar_t* caption) {
  winui::GroupBoxArgs a;
  a.name = name;
  a.bounds = at;
  a.caption = caption;
  return a;
}

winui::PictureArgs PictureAt(const wchar_t* name, winui::Rect at, int resource, bool visible) {
  winui::PictureArgs a;
  a.name = name;
  a.bounds = at;
  a.kind = winui::PictureKind::Icon;
  a.resource = resource;
  a.visible = visible;
  return a;
}

winui::AnimationArgs StatusAnimation() {
  winui::AnimationArgs a;
  a.name = L"Animate1";
  a.bounds = {122, 37, 16, 16};
  a.animation = winui::CommonAnimation::FindComputer;
  return a;
}

winui::TimerArgs OneSecond() {
  winui::TimerArgs a;
  a.intervalMs = 1000;
  a.enabled = true;
  return a;
}

winui::FontRef PanelFont() {
  winui::FontArgs args;
  args.pixels = kPanelFontPixels;
  return winui::MakeFont(args);
}

}  // namespace

TForm1::TForm1(setup::SetupState& state)
    : state_(state),
      panelFont_(PanelFont()),
      titleFont_(TitleFont(kTitleStartPoints)),
      Form1(Form1Args()),
      imgBack(Form1, PictureAt(L"imgBack", {2, 3, 81, 49}, 0, true)),
      Label7(Form1, TitleLabel(L"Label7", {8, 8, 0, 0}, winui::kWindowText, titleFont_)),
      Label6(Form1, TitleLabel(L"Label6", {4, 4, 0, 0}, winui::kRed, titleFont_)),
      Panel1(Form1, HiddenPanel(L"Panel1", 409, 409, panelFont_)),
      Image3(Panel1, PictureAt(L"Image3", {16, 13, 32, 32}, IDI_STAGEHAND, true)),
      Label2(Panel1, HeaderLabel()),
      GroupBox1(Panel1, Group(L"GroupBox1", {16, 52, 377, 143}, L"操作の方法および注意事項")),
      Label1(GroupBox1, NotesLabel()),
      GroupBox2(Panel1, Group(L"GroupBox2", {16, 199, 377, 65}, L"インストール先の指定")),
      Label3(GroupBox2, PanelLabel(L"Label3", {10, 19, 0, 0}, L"（ドライブ）")),
      Label4(GroupBox2, PanelLabel(L"Label4", {73, 19, 0, 0}, L"（インストール先）")),
      ComboBox1(GroupBox2, winui::ComboBoxArgs{.name = L"ComboBox1", .bounds = {11, 37, 50, 21}}),
      Edit1(GroupBox2, InstallFolderEdit()),
      GroupBox4(Panel1, Group(L"GroupBox4", {17, 267, 377, 43}, L"サーバの指定")),
      Label9(GroupBox4, PanelLabel(L"Label9", {13, 18, 0, 0}, L"サーバ名")),
      Edit3(GroupBox4, ServerEdit()),
      Button4(GroupBox4, PanelButton(L"Button4", {349, 15, 22, 20}, L"...", L"サーバの選択")),
      GroupBox3(Panel1, Group(L"GroupBox3", {16, 314, 377, 43}, L"データ退避の指定")),
      CheckBox1(GroupBox3, BackupCheck()),
      Label8(GroupBox3, PanelLabel(L"Label8", {97, 18, 0, 0}, L"退避先")),
      Edit2(GroupBox3, EditField(L"Edit2", {138, 15, 206, 20})),
      Button3(GroupBox3, PanelButton(L"Button3", {349, 15, 22, 20}, L"...", L"退避先の選択")),
      Button1(Panel1, PanelButton(L"Button1", {91, 365, 113, 25}, L"実行")),
      Button2(Panel1, PanelButton(L"Button2", {219, 365, 113, 25}, L"中止")),
      Panel2(Form1, HiddenPanel(L"Panel2", 289, 105, panelFont_)),
      Label5(Panel2, StatusLabel()),
      Animate1(Panel2, StatusAnimation()),
      Timer1(OneSecond()) {
  Label6.BringToFront();  // the title in front of its shadow
  Form1.onKeyDown = [this](const winui::KeyEvent& key) { return FormKeyDown(key); };
  Form1.onClose = [this] { FormClose(); };
  ComboBox1.onChange = [this] { ComboBox1Change(); };
  CheckBox1.onClick = [this] { CheckBox1Click(); };
  Button3.onClick = [this] { Button3Click(); };
  Button4.onClick = [this] { Button4Click(); };
  Button1.onClick = [this] { Button1Click(); };
  Button2.onClick = [this] { Button2Click(); };
  Timer1.onTimer = [this] { Timer1Timer(); };
  FormCreate();
}

// The animation is chosen and centred only when the panel comes up: while it stays visible the
// callers change the text alone, so one phase keeps one animation.
//
// The caller's work starts right after and may handle no messages for a long while (a drive-wide
// search, a folder of deletions), so the text is set and the window handles its messages before
// returning: setting a shown static control's text paints it, and the system puts what was painted
// on the screen when the window has handled its messages.
void TForm1::ShowStatus(int kind, const std::wstring& text) {
  Label5.SetText(text);
  if (hideHeld_) {
    // Hidden and shown again with nothing in between: the panel stays where it is instead of the
    // form behind it and the panel being repainted for every command.
    hideHeld_ = false;
    if (Animate1.Current() == static_cast<winui::CommonAnimation>(kind) && (stopHeld_ || Animate1.IsActive())) {
      stopHeld_ = false;  // still running, as a restart would be
    } else {
      StartStatusAnimation(kind);
    }
  } else if (!Panel2.IsVisible()) {
    StartStatusAnimation(kind);
    Panel2.Show();
    Panel2.BringToFront();
  } else {
    ApplyHeldStatus();  // a stop while the panel stays up
  }
  winui::ProcessMessages();
}

void TForm1::StartStatusAnimation(int kind) {
  stopHeld_ = false;
  Animate1.SetAnimation(kind);  // resizes the control to the animation
  Animate1.Move((Panel2.Width() - Animate1.Width()) / 2,
                (Panel2.Height() - Animate1.Height()) / 2 + Label5.Height());
  Animate1.Enable();
  Animate1.Play();
}

// The interpreter hides the panel after every command, mostly to show it again for the next one,
// and a copy stops the animation that the next copy starts again; each hide and show repaints the
// form behind the panel and each restart starts the animation anew. So a hide or stop is held
// until the window next handles its messages or the engine next uses the form (a status, a
// message, a field, the drive list), whichever comes first. What follows a hide in a run (the
// backup, a shortcut, a started program, a message) begins with one of these, so none of that work
// runs under a panel that should be gone.
void TForm1::HideStatus() {
  if (!Panel2.IsVisible()) return;
  hideHeld_ = true;
  PostHeldStatus();
}

void TForm1::StopStatusAnimation() {
  stopHeld_ = true;
  PostHeldStatus();
}

void TForm1::PostHeldStatus() {
  if (heldPosted_) return;
  heldPosted_ = true;
  Form1.Post([this] {
    heldPosted_ = false;
    ApplyHeldStatus();
  });
}

void TForm1::ApplyHeldStatus() {
  if (stopHeld_) {
    stopHeld_ = false;
    Animate1.Stop();
  }
  if (hideHeld_) {
    hideHeld_ = false;
    Panel2.Hide();
    winui::ProcessMessages();  // paints the form behind the panel and puts it on the screen
  }
}

int TForm1::Message(const std::wstring& text, const std::wstring& caption, unsigned flags) {
  ApplyHeldStatus();
  return msgbox::ShowMessage(Form1.Handle(), text, caption, flags);
}

void TForm1::ProcessMessages() {
  ApplyHeldStatus();
  winui::ProcessMessages();
}

void TForm1::ShowSelectionPanel(bool visible) {
  ApplyHeldStatus();
  Panel1.SetVisible(visible);
}

std::wstring TForm1::InstallFolderText() {
  ApplyHeldStatus();
  return Edit1.Text();
}

std::wstring TForm1::BackupFolderText() {
  ApplyHeldStatus();
  return Edit2.Text();
}

std::wstring TForm1::ServerText() {
  ApplyHeldStatus();
  return Edit3.Text();
}

void TForm1::SetServerText(const std::wstring& text) {
  ApplyHeldStatus();
  Edit3.SetText(text);
}

bool TForm1::BackupTicked() {
  ApplyHeldStatus();
  return CheckBox1.IsChecked();
}

void TForm1::SetCancelCaption(const std::wstring& caption) {
  ApplyHeldStatus();
  Button2.SetText(caption);
}

std::vector<std::wstring> TForm1::DriveItems() {
  ApplyHeldStatus();
  std::vector<std::wstring> items;
  for (int i = 0; i < ComboBox1.Count(); ++i) items.push_back(ComboBox1.Item(i));
  return items;
}

std::wstring TForm1::SelectedDrive() {
  ApplyHeldStatus();
  return ComboBox1.SelectedText();
}

void TForm1::SelectDriveQuietly(std::size_t index) {
  ApplyHeldStatus();
  ComboBox1.Select(static_cast<int>(index));
}

void TForm1::SetTopmost(bool topmost) {
  ApplyHeldStatus();
  Form1.SetTopmost(topmost);
}

void* TForm1::OwnerWindow() {
  ApplyHeldStatus();
  return Form1.Handle();
}

void TForm1::StopMessage(const std::wstring& text) { Message(text, L"Stagehand", MB_OK | MB_ICONSTOP); }

// Centred on the screen, not on the form's client area: (screen − panel) / 2, truncated.
void TForm1::CentrePanel(winui::Panel& panel) {
  const winui::ScreenSize screen = winui::GetScreenSize();
  panel.Move((screen.width - panel.Width()) / 2, (screen.height - panel.Height()) / 2);
}

}  // namespace stagehand
