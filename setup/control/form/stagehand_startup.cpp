// Start-up of the setup engine: the form's creation and the one-shot initialisation one second
// later (command line, setup list, texts and layout, drive list), then an automatic run when a
// drive was given.
#include <windows.h>

#include <algorithm>
#include <optional>

#include "setup/control/escaped_error.h"
#include "setup/control/form/stagehand_form.h"
#include "setup/control/setup_list.h"
#include "setup/control/startup_steps.h"

namespace stagehand {
namespace {

// A title too wide even at this size stays at it and is cut by the screen edge; smaller would no
// longer be a title.
constexpr int kTitleFloorPoints = 8;
constexpr int kTitleMargin = 50;

// Largest size from 36 points down to the floor at which title fits within limit pixels.
int FitTitlePoints(const std::wstring& title, int limit) {
  const auto fits = [&](int points) { return winui::MeasureTextWidth(*TitleFont(points), title) <= limit; };
  // A title that does not fit at the floor ends there anyway; measuring it once spares a long
  // title thirty measurements.
  if (!fits(kTitleFloorPoints)) return kTitleFloorPoints;
  int points = kTitleStartPoints;
  while (points > kTitleFloorPoints && !fits(points)) --points;
  return points;
}

}  // namespace

winui::FontRef TitleFont(int points) {
  winui::FontArgs args;
  args.points = points;
  args.bold = true;
  args.italic = true;
  return winui::MakeFont(args);
}

void TForm1::FormCreate() {
  Form1.SetBackground(winui::Rgb(0, 128, 192));
  CentrePanel(Panel2);
  ShowStatus(setup::kStatusFindComputer, L"初期設定中");
  Label6.SetText(L"");
  Label7.SetText(L"");
  Label6.Move(4, 4);
  Label7.Move(8, 8);
  Form1.FillScreen();
  imgBack.Hide();
}

void TForm1::Timer1Timer() {
  Timer1.Stop();  // runs once
  // An exception escaping the initialisation or the automatic run is shown and closes the form
  // with "99" (see stagehand_handlers.cpp).
  escaped::RunGuarded(
      state_.resultCode, *this,
      [&] {
        if (!InitialiseSetup()) {
          Form1.Close();
          return;
        }
        if (!state_.driveArgument.empty()) RunInstallAndClose();
      },
      [&] { Form1.Close(); });
}

bool TForm1::InitialiseSetup() {
  state_.resultCode = L"99";
  state_.driveArgument.clear();
  state_.resultFile.clear();
  state_.resultKey.clear();
  if (!startup::TakeCommandLine(state_, GetCommandLineW(), *this)) return false;
  if (!setuplist::LoadSetupList(state_.list, state_.folders.source, state_.pendingMessage, *this)) {
    return false;
  }
  state_.setupTitle = state_.list.title + L" ";
  Form1.SetCaption(state_.setupTitle);
  FitTitle();
  CentrePanel(Panel1);
  CentrePanel(Panel2);
  Label1.SetText(state_.list.notes);
  Label2.SetText(state_.setupTitle + L"のセットアップを開始します。");
  PlaceHeader();
  if (!state_.list.clientFlag) HideServerGroup();
  if (!FillDriveList()) return false;
  Edit1.SetText(ComboBox1.SelectedText() + state_.list.holder);
  ShowSelectionPanel(true);
  HideStatus();
  Edit2.SetText(L"");
  Edit3.SetText(L"");
  ChooseBackup();
  return true;
}

void TForm1::FitTitle() {
  const int limit = winui::GetScreenSize().width - kTitleMargin;
  const winui::FontRef font = TitleFont(FitTitlePoints(state_.setupTitle, limit));
  Label6.SetFont(font);
  Label7.SetFont(font);
  Label6.SetText(state_.setupTitle);
  Label7.SetText(state_.setupTitle);
}

// The start message stays at its place beside the icon on one line; wrapped onto more lines it is
// centred on the icon, so that it ends above the first group box.
void TForm1::PlaceHeader() {
  const int oneLine = Label3.Height();
  if (Label2.Height() <= oneLine + 2) {
    Label2.Move(62, 24);
    return;
  }
  const int iconMiddle = Image3.Top() + Image3.Height() / 2;
  Label2.Move(62, std::max(2, iconMiddle - Label2.Height() / 2));
}

// Without the client flag there is no server to name: the group goes, what lies below it moves
// up by its height and the panel shrinks by as much, keeping its top.
void TForm1::HideServerGroup() {
  GroupBox4.Hide();
  const int shift = GroupBox4.Height();
  for (winui::Control* c : {static_cast<winui::Control*>(&GroupBox3), static_cast<winui::Control*>(&Button1),
                            static_cast<winui::Control*>(&Button2)}) {
    c->Move(c->Left(), c->Top() - shift);
  }
  Panel1.Resize(Panel1.Width(), Panel1.Height() - shift);
}

bool TForm1::FillDriveList() {
  const std::optional<drives::DriveChoice> choice = startup::SystemDriveChoice(state_, *this);
  if (!choice) return false;
  ComboBox1.Clear();
  for (const auto& item : choice->items) ComboBox1.Add(item);
  ComboBox1.Select(choice->selected);
  return true;
}

void TForm1::ChooseBackup() {
  if (startup::BackupOffered(state_.list)) {
    Edit2.SetText(ComboBox1.SelectedText() + state_.list.backupPath);
    return;
  }
  CheckBox1.SetChecked(false);  // runs CheckBox1Click, which disables Edit2 and Button3
  CheckBox1Click();             // also when it was unticked already
  CheckBox1.Disable();
  Label8.Disable();
}

}  // namespace stagehand
