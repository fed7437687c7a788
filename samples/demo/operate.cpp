#include "operate.h"

#include <windows.h>
#include <tlhelp32.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "console.h"
#include "operator.h"
#include "winui/control_id.h"

namespace demo {

namespace {

using namespace std::chrono_literals;

const wchar_t kFormClass[] = L"WinUiForm";
const wchar_t kDone[] = L"インストールが完了しました。";
const wchar_t kSetupFinished[] = L"Varnel クライアント のセットアップを終了しました。";
const wchar_t kSetupCaption[] = L"Varnel クライアント ";  // TITLE= plus the blank the engine appends
const wchar_t kPrefCaption[] = L"Varnel 都道府県版 追加モジュール ";
const wchar_t kPrefFinished[] = L"Varnel 都道府県版 追加モジュール のセットアップを終了しました。";
const wchar_t kPrefPause[] = L"都道府県版の市区町村コードを追加します。よろしければ OK を押して下さい。";

// Bounds: start-up of a program under Wine, and a whole installation (copies, the post-install
// program, the backup archive) on a slow shared machine.
constexpr op::Millis kStartBound = 60s;
constexpr op::Millis kInstallBound = 300s;

struct Actor {
  std::wstring name;
  DWORD pid;
};

struct Box {
  HWND window = nullptr;
  std::wstring from;
  op::MessageBoxInfo info;
};

HWND Control(HWND form, const wchar_t* name) { return op::FindControl(form, {.id = winui::ControlId(name)}); }

HWND MessageBoxOf(const std::vector<Actor>& actors, std::wstring& from) {
  for (const Actor& actor : actors) {
    if (HWND box = op::FindWindowOf({actor.pid, L"", L"#32770"})) {
      from = actor.name;
      return box;
    }
  }
  return nullptr;
}

// Waits until one of the actors shows a message box or done() holds; a box wins. False after the
// bound, with nothing seen.
bool Watch(const std::vector<Actor>& actors, const std::function<bool()>& done, op::Millis bound, Box& box) {
  box = {};
  return op::WaitUntil(
      [&] {
        if ((box.window = MessageBoxOf(actors, box.from))) {
          // A box is readable once shown; give it a moment to paint for the screenshot.
          std::this_thread::sleep_for(400ms);
          box.info = op::ReadMessageBox(box.window);
          return true;
        }
        return done();
      },
      bound);
}

void Shot(Road& road, HWND window, const std::wstring& name) {
  wchar_t number[8] = {};
  wsprintfW(number, L"%02d-", ++road.shotCount);
  const std::wstring path = road.shots + number + name + L".bmp";
  if (op::SaveScreenshot(window, path)) {
    Print(L"    screenshot " + std::wstring(number) + name);
  } else {
    Print(L"    (no screenshot " + path + L")");
  }
}

std::wstring Quoted(const std::wstring& text) { return L"「" + text + L"」"; }

// Whether the screen shows a form's silver panel where the panel lies: a control that exists but
// is painted over (or never painted) looks fine to every window query and wrong to the operator.
// The finding is printed and kept as a line "ok ..." or "WRONG ..." in KEEP\screen-checks.txt.
void CheckPanelOnScreen(const Road& road, HWND form, const std::wstring& what) {
  const op::Box panel = op::BoundsOnScreen(Control(form, L"Panel1"));
  HDC screen = GetDC(nullptr);
  const COLORREF seen = GetPixel(screen, panel.left + 8, panel.top + 8);  // inside the bevel, left of the icon
  ReleaseDC(nullptr, screen);
  const bool shown = seen == RGB(192, 192, 192);
  const std::wstring line = shown ? L"ok    " + what + L": its panel shows on the screen"
                                  : L"WRONG " + what + L": its panel does not show on the screen (painted over; the form looks empty)";
  if (!shown) Print(L"    " + line);
  AppendLine(road.keep + L"screen-checks.txt", line);
}

void CheckLine(const Road& road, bool ok, const std::wstring& good, const std::wstring& wrong) {
  const std::wstring line = ok ? L"ok    " + good : L"WRONG " + wrong;
  if (!ok) Print(L"    " + line);
  AppendLine(road.keep + L"screen-checks.txt", line);
}

// What the operator must be able to read on a setup form: the start message whole inside its
// panel, and the caption of the backup check box also while the box is disabled (a form whose
// list has no backup), which shows as pixels of text on the silver group box.
void CheckSetupTexts(const Road& road, HWND setup, const std::wstring& what) {
  const op::Box panel = op::BoundsOnScreen(Control(setup, L"Panel1"));
  const op::Box header = op::BoundsOnScreen(Control(setup, L"Label2"));
  CheckLine(road, header.left + header.width <= panel.left + panel.width,
            what + L": the start message ends inside its panel",
            what + L": the start message runs past the panel's right edge (its end is cut off)");
  HWND check = Control(setup, L"CheckBox1");
  const op::Box box = op::BoundsOnScreen(check);
  int inked = 0;
  HDC screen = GetDC(nullptr);
  for (int y = box.top; y < box.top + box.height; ++y)
    for (int x = box.left + 16; x < box.left + box.width; ++x)
      if (GetPixel(screen, x, y) != RGB(192, 192, 192)) ++inked;
  ReleaseDC(nullptr, screen);
  const std::wstring state = op::IsEnabled(check) ? L"enabled" : L"disabled";
  CheckLine(road, inked > 0, what + L": the " + state + L" backup check box shows its caption",
            what + L": the " + state + L" backup check box shows no caption");
}

// A box nobody expected: tell what it says, keep its picture, and dismiss it so the programs end.
bool Unexpected(Road& road, const Box& box, const std::wstring& waitingFor) {
  Fail(L"while waiting for " + waitingFor + L", " + box.from + L" showed a message box: caption " +
       Quoted(box.info.caption) + L", text " + Quoted(box.info.text));
  Shot(road, box.window, L"unexpected");
  if (!box.info.buttons.empty()) op::ClickMessageBoxButton(box.window, box.info.buttons.front());
  return false;
}

// Waits for the box that the road expects next, takes its picture and presses the button.
bool Answer(Road& road, const std::vector<Actor>& actors, const std::wstring& from, const std::wstring& text,
            const std::wstring& button, const std::wstring& shotName, op::Millis bound) {
  Box box;
  const std::wstring what = from + L"'s message " + Quoted(text);
  if (!Watch(actors, [] { return false; }, bound, box)) {
    Fail(L"no message box within " + std::to_wstring(bound.count() / 1000) + L" s; waited for " + what);
    return false;
  }
  if (box.from != from || box.info.text != text) return Unexpected(road, box, what);
  Print(L"  " + from + L" shows " + Quoted(box.info.text) + L" (caption " + Quoted(box.info.caption) +
        L"); the operator presses " + button);
  Shot(road, box.window, shotName);
  if (!op::ClickMessageBoxButton(box.window, button)) {
    Fail(L"the box has no button " + Quoted(button));
    return false;
  }
  return op::WaitForWindowGone(box.window);
}

// A running child of parent with this program file name, opened so that it can be waited for.
op::Process ChildNamed(DWORD parent, const wchar_t* name) {
  op::Process child;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return child;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ParentProcessID == parent && _wcsicmp(entry.szExeFile, name) == 0) {
      if (HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, FALSE, entry.th32ProcessID)) {
        child = op::Process(h, entry.th32ProcessID);
        break;
      }
    }
  }
  CloseHandle(snapshot);
  return child;
}

// The setup engine that Doorman started, found within the bound while Doorman's boxes are watched.
op::Process FindSetupEngine(Road& road, const Actor& doorman, op::Millis bound) {
  op::Process engine;
  Box box;
  const bool seen = Watch({doorman}, [&] { return (engine = ChildNamed(doorman.pid, L"STAGEHAND.EXE")).Valid(); },
                          bound, box);
  if (box.window) {
    Unexpected(road, box, L"the setup engine to start");
  } else if (!seen) {
    Fail(L"Doorman started no STAGEHAND.EXE within " + std::to_wstring(bound.count() / 1000) + L" s");
  }
  return engine;
}

// Starts Doorman from the medium's root as the current folder and waits for its form.
op::Process StartDoorman(Road& road, HWND& form) {
  const std::wstring program = road.medium + L"DOORMAN.EXE";
  Print(L"  the operator starts " + program + L" in " + road.medium);
  op::Process doorman = op::Start(L"\"" + program + L"\"", road.medium);
  if (!doorman.Valid()) {
    Fail(L"cannot start " + program + L", error " + std::to_wstring(GetLastError()));
    return doorman;
  }
  Box box;
  form = nullptr;
  const bool seen = Watch({{L"Doorman", doorman.Id()}},
                          [&] { return (form = op::FindWindowOf({doorman.Id(), L"Doorman", kFormClass})) != nullptr; },
                          kStartBound, box);
  if (box.window) {
    Unexpected(road, box, L"Doorman's form");
    form = nullptr;
  } else if (!seen) {
    Fail(L"Doorman's form did not show");
  }
  if (form) std::this_thread::sleep_for(500ms);  // painted before the screenshot
  return doorman;
}

void PrintDoormanForm(HWND form) {
  Print(L"  Doorman shows " + Quoted(op::TextOf(Control(form, L"Label2"))));
  for (const std::wstring& line : op::ItemsOf(Control(form, L"ListBox1"))) Print(L"    | " + line);
  auto state = [&](const wchar_t* name) {
    HWND control = Control(form, name);
    return Quoted(op::TextOf(control)) + (op::IsEnabled(control) && op::IsShown(control) ? L"" : L" (disabled)") +
           ((name[0] == L'R' && op::IsChecked(control)) ? L" (selected)" : L"");
  };
  Print(L"    buttons " + state(L"BtnNew") + L" " + state(L"BtnMnt") + L" " + state(L"BtnCan") + L", edition " +
        state(L"RBtnH") + L" " + state(L"RBtnT"));
}

// Waits for Doorman's closing message after the setup engine ended, answers it and waits for its end.
bool FinishFlow(Road& road, op::Process& doorman, op::Process& engine, const std::wstring& shotName) {
  const std::vector<Actor> both{{L"Stagehand", engine.Id()}, {L"Doorman", doorman.Id()}};
  Box box;
  if (!Watch(both, [&] { return !engine.IsRunning(); }, kInstallBound, box)) {
    Fail(L"the setup engine did not end within " + std::to_wstring(kInstallBound.count() / 1000) + L" s");
    return false;
  }
  if (box.window && box.from == L"Stagehand") return Unexpected(road, box, L"the setup engine to end");
  Print(L"  the setup engine ended (exit code " + std::to_wstring(engine.WaitForExit().value_or(0)) + L")");
  if (!Answer(road, {{L"Doorman", doorman.Id()}}, L"Doorman", kDone, L"OK", shotName, kStartBound)) return false;
  if (!doorman.WaitForExit(kStartBound)) {
    Fail(L"Doorman did not close after its closing message");
    return false;
  }
  Print(L"  Doorman closed");
  return true;
}

// Keeps a copy of the result file as it stands after a flow (the next flow deletes it first).
void KeepResultFile(const Road& road, const std::wstring& name) {
  const std::wstring copy = road.keep + name;
  DeleteFileW(copy.c_str());
  CopyFileW(ResultFilePath().c_str(), copy.c_str(), FALSE);
}

}  // namespace

std::wstring ResultFilePath() {
  wchar_t temp[MAX_PATH] = {}, longForm[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  if (!GetLongPathNameW(temp, longForm, MAX_PATH)) lstrcpynW(longForm, temp, MAX_PATH);
  std::wstring folder = longForm;
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  return folder + L"VNRESULT.INI";
}

bool NewInstall(Road& road) {
  Print(L"== New install, insurer edition ==");
  const auto started = std::chrono::steady_clock::now();
  HWND form = nullptr;
  op::Process doorman = StartDoorman(road, form);
  if (!form) return false;
  PrintDoormanForm(form);
  Shot(road, form, L"doorman");
  CheckPanelOnScreen(road, form, L"Doorman's form (new install)");
  HWND insurer = Control(form, L"RBtnH");
  if (!op::IsChecked(insurer)) op::Click(insurer);
  Print(L"  the operator keeps " + Quoted(op::TextOf(insurer)) + L" and presses " + Quoted(L"新規インストール"));
  if (!op::Click(Control(form, L"BtnNew"))) {
    Fail(L"the new-install button cannot be pressed");
    return false;
  }

  op::Process engine = FindSetupEngine(road, {L"Doorman", doorman.Id()}, kStartBound);
  if (!engine.Valid()) return false;
  const std::vector<Actor> both{{L"Stagehand", engine.Id()}, {L"Doorman", doorman.Id()}};
  HWND setup = nullptr;
  HWND run = nullptr;
  Box box;
  // The form appears at once; its selection panel after the one-second initialisation.
  const bool ready = Watch(both,
                           [&] {
                             setup = op::FindWindowOf({engine.Id(), L"", kFormClass});
                             run = setup ? Control(setup, L"Button1") : nullptr;
                             return run && op::IsShown(run);
                           },
                           kStartBound, box);
  if (box.window) return Unexpected(road, box, L"the setup engine's form");
  if (!ready) {
    Fail(L"the setup engine's selection panel did not show");
    return false;
  }
  std::this_thread::sleep_for(500ms);
  HWND drives = Control(setup, L"ComboBox1");
  HWND backup = Control(setup, L"CheckBox1");
  const auto items = op::ItemsOf(drives);
  const int selected = op::SelectedIndex(drives);
  std::wstring driveList;
  for (const std::wstring& item : items) driveList += (driveList.empty() ? L"" : L" ") + item;
  Print(L"  Stagehand shows its form " + Quoted(op::TextOf(setup)) + L": " + Quoted(op::TextOf(Control(setup, L"Label2"))));
  Print(L"    drives [" + driveList + L"], selected " +
        Quoted(selected >= 0 && selected < static_cast<int>(items.size()) ? items[selected] : L"") + L", install folder " +
        Quoted(op::TextOf(Control(setup, L"Edit1"))) + L", " + Quoted(op::TextOf(backup)) +
        (op::IsChecked(backup) ? L" ticked" : L" not ticked") + L", backup folder " +
        Quoted(op::TextOf(Control(setup, L"Edit2"))));
  Shot(road, setup, L"stagehand-form");
  CheckPanelOnScreen(road, setup, L"Stagehand's form");
  CheckSetupTexts(road, setup, L"Stagehand's form");
  if (op::TextOf(setup) != kSetupCaption) {
    Fail(L"the setup form's caption is not " + Quoted(kSetupCaption));
    return false;
  }

  // Nothing to save on a new machine, and the backup folder does not exist yet.
  Print(L"  the operator unticks " + Quoted(op::TextOf(backup)));
  if (op::IsChecked(backup)) op::Click(backup);
  if (!op::WaitUntil([&] { return !op::IsChecked(backup) && !op::IsEnabled(Control(setup, L"Edit2")); }, 10s)) {
    Fail(L"the backup check box did not untick");
    return false;
  }
  std::this_thread::sleep_for(300ms);
  Shot(road, setup, L"stagehand-backup-unticked");
  Print(L"  the operator presses " + Quoted(op::TextOf(run)));
  if (!op::Click(run)) {
    Fail(L"the run button cannot be pressed");
    return false;
  }
  if (!Answer(road, both, L"Stagehand", kSetupFinished, L"OK", L"stagehand-finished", kInstallBound)) return false;
  if (!FinishFlow(road, doorman, engine, L"doorman-done")) return false;
  KeepResultFile(road, L"VNRESULT-new-install.INI");
  // From Doorman's start to its end, the operator's answers included (the demo answers each form
  // and box within a second of seeing it); the main job sets it beside the unattended install's time.
  const auto tenths = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count() / 100;
  Print(L"  new install through the forms: " + std::to_wstring(tenths / 10) + L"." + std::to_wstring(tenths % 10) + L" s");
  AppendLine(road.keep + L"timings.txt", L"form " + std::to_wstring(tenths / 10) + L"." + std::to_wstring(tenths % 10));
  return true;
}

// The prefectural edition on the same PC: the body's form again (already installed: OK), then the
// module's form, whose list has no backup (the check box disabled), its Pause box and its closing
// message.
bool NewInstallPrefecture(Road& road) {
  Print(L"== New install, prefectural edition ==");
  HWND form = nullptr;
  op::Process doorman = StartDoorman(road, form);
  if (!form) return false;
  HWND prefecture = Control(form, L"RBtnT");
  op::Click(prefecture);
  if (!op::WaitUntil([&] { return op::IsChecked(prefecture); }, 10s)) {
    Fail(L"the prefectural edition cannot be chosen");
    return false;
  }
  Print(L"  the operator chooses " + Quoted(op::TextOf(prefecture)) + L" and presses " + Quoted(L"新規インストール"));
  Shot(road, form, L"doorman-prefecture");
  if (!op::Click(Control(form, L"BtnNew"))) {
    Fail(L"the new-install button cannot be pressed");
    return false;
  }
  for (const bool module : {false, true}) {
    op::Process engine = FindSetupEngine(road, {L"Doorman", doorman.Id()}, kStartBound);
    if (!engine.Valid()) return false;
    const std::vector<Actor> both{{L"Stagehand", engine.Id()}, {L"Doorman", doorman.Id()}};
    HWND setup = nullptr;
    HWND run = nullptr;
    Box box;
    const bool ready = Watch(both,
                             [&] {
                               setup = op::FindWindowOf({engine.Id(), L"", kFormClass});
                               run = setup ? Control(setup, L"Button1") : nullptr;
                               return run && op::IsShown(run);
                             },
                             kStartBound, box);
    if (box.window) return Unexpected(road, box, L"the setup engine's form");
    if (!ready) {
      Fail(L"the setup engine's selection panel did not show");
      return false;
    }
    std::this_thread::sleep_for(500ms);
    const std::wstring caption = module ? kPrefCaption : kSetupCaption;
    if (op::TextOf(setup) != caption) {
      Fail(L"the setup form's caption is not " + Quoted(caption));
      return false;
    }
    Print(L"  Stagehand shows its form " + Quoted(op::TextOf(setup)) + L": " +
          Quoted(op::TextOf(Control(setup, L"Label2"))));
    HWND backup = Control(setup, L"CheckBox1");
    if (!module && op::IsChecked(backup)) op::Click(backup);  // saved by the maintenance install already
    std::this_thread::sleep_for(300ms);
    Shot(road, setup, module ? L"stagehand-form-prefecture" : L"stagehand-form-body-again");
    if (module) CheckSetupTexts(road, setup, L"Stagehand's prefectural form");
    Print(L"  the operator presses " + Quoted(op::TextOf(run)));
    if (!op::Click(run)) {
      Fail(L"the run button cannot be pressed");
      return false;
    }
    if (!module) {
      const std::wstring question = L"5.20は";  // the record's date follows
      if (!Watch(both, [] { return false; }, kInstallBound, box)) {
        Fail(L"the body's setup asked nothing; it is installed already");
        return false;
      }
      if (box.from != L"Stagehand" || box.info.text.rfind(question, 0) != 0) return Unexpected(road, box, question);
      Print(L"  Stagehand asks " + Quoted(box.info.text) + L"; the operator presses OK");
      if (!op::ClickMessageBoxButton(box.window, L"OK") || !op::WaitForWindowGone(box.window)) return false;
      if (!Answer(road, both, L"Stagehand", kSetupFinished, L"OK", L"stagehand-finished-body", kInstallBound)) return false;
    } else {
      if (!Answer(road, both, L"Stagehand", kPrefPause, L"OK", L"stagehand-prefecture-pause", kInstallBound)) return false;
      if (!Answer(road, both, L"Stagehand", kPrefFinished, L"OK", L"stagehand-finished-prefecture", kInstallBound))
        return false;
      if (!FinishFlow(road, doorman, engine, L"doorman-done-prefecture")) return false;
    }
    if (!module && !engine.WaitForExit(kStartBound)) {
      Fail(L"the body's setup engine did not end");
      return false;
    }
  }
  KeepResultFile(road, L"VNRESULT-prefecture.INI");
  return true;
}

bool MaintenanceInstall(Road& road) {
  Print(L"== Maintenance install ==");
  HWND form = nullptr;
  op::Process doorman = StartDoorman(road, form);
  if (!form) return false;
  PrintDoormanForm(form);
  Shot(road, form, L"doorman-maintenance");
  CheckPanelOnScreen(road, form, L"Doorman's form (maintenance install)");
  Print(L"  the operator presses " + Quoted(L"メンテインストール"));
  if (!op::Click(Control(form, L"BtnMnt"))) {
    Fail(L"the maintenance button cannot be pressed");
    return false;
  }
  op::Process engine = FindSetupEngine(road, {L"Doorman", doorman.Id()}, kStartBound);
  if (!engine.Valid()) return false;
  const std::vector<Actor> both{{L"Stagehand", engine.Id()}, {L"Doorman", doorman.Id()}};

  // The question quotes the installed version and its date from the install record.
  wchar_t version[64] = {}, date[64] = {};
  GetPrivateProfileStringW(L"varnel", L"ver", L"", version, 64, L"C:\\VARNEL\\Version.dat");
  GetPrivateProfileStringW(L"varnel", L"date", L"", date, 64, L"C:\\VARNEL\\Version.dat");
  const std::wstring d = date;
  if (d.size() != 8) {
    Fail(L"C:\\VARNEL\\Version.dat holds no install date");
    return false;
  }
  const std::wstring question = std::wstring(version) + L"は" + d.substr(0, 4) + L"年" + d.substr(4, 2) + L"月" +
                                d.substr(6, 2) + L"日にインストール済みです。インストールを実行しますか？";
  Box box;
  if (!Watch(both, [] { return false; }, kInstallBound, box)) {
    Fail(L"the setup engine asked nothing; waited for " + Quoted(question));
    return false;
  }
  if (box.from != L"Stagehand" || box.info.text != question) return Unexpected(road, box, Quoted(question));
  std::wstring buttons;
  for (const std::wstring& b : box.info.buttons) buttons += (buttons.empty() ? L"" : L", ") + b;
  Print(L"  Stagehand runs on its own on the recorded drive and asks " + Quoted(box.info.text) + L" [" + buttons +
        L"]; the operator presses OK");
  if (HWND setup = op::FindWindowOf({engine.Id(), L"", kFormClass})) Shot(road, setup, L"stagehand-automatic-run");
  Shot(road, box.window, L"stagehand-installed-question");
  if (!op::ClickMessageBoxButton(box.window, L"OK") || !op::WaitForWindowGone(box.window)) {
    Fail(L"the question could not be answered with OK");
    return false;
  }
  // An automatic run shows no closing message of its own.
  if (!FinishFlow(road, doorman, engine, L"doorman-done-maintenance")) return false;
  KeepResultFile(road, L"VNRESULT-maintenance.INI");
  return true;
}

}  // namespace demo
