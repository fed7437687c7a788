// The form layer in-process: placement, notification routing, key preview, colours, labels,
// timer and animation, on real windows under the test display.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "winui/winui.h"

namespace {

using namespace winui;

COLORREF PixelAt(HWND window, int x, int y) {
  HDC dc = GetDC(window);
  COLORREF colour = GetPixel(dc, x, y);
  ReleaseDC(window, dc);
  return colour;
}

void Settle(Form& form) {
  form.ShowForm();
  RedrawWindow(form.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  ProcessMessages();
}

// Full screen takes the screen as outer size at 0,0; centred uses the outer size, and a client
// size is the room inside the border. The border is single and fixed with the close box only.
TEST(WinUiForm, PlacementAndBorder) {
  ScreenSize screen = GetScreenSize();
  Form full({.placement = Placement::FullScreen});
  Rect b = full.Bounds();
  EXPECT_EQ(b.left, 0);
  EXPECT_EQ(b.top, 0);
  EXPECT_EQ(b.width, screen.width);
  EXPECT_EQ(b.height, screen.height);

  Form centred({.bounds = {0, 0, 520, 421}, .clientSize = true, .placement = Placement::Centred});
  EXPECT_EQ(centred.ClientWidth(), 520);
  EXPECT_EQ(centred.ClientHeight(), 421);
  Rect c = centred.Bounds();
  EXPECT_GT(c.width, 520);
  EXPECT_EQ(c.left, (screen.width - c.width) / 2);
  EXPECT_EQ(c.top, (screen.height - c.height) / 2);

  LONG style = GetWindowLongW(centred.Handle(), GWL_STYLE);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
}

// Every name of both forms gets its own id, and the window carries it.
TEST(WinUiIds, NamesOfBothFormsAreDistinct) {
  const std::vector<std::vector<const wchar_t*>> forms = {
      {L"imgBack", L"Label7", L"Label6", L"Panel1", L"Image3", L"Label2", L"GroupBox1", L"Label1", L"GroupBox2",
       L"Label3", L"Label4", L"ComboBox1", L"Edit1", L"GroupBox4", L"Label9", L"Edit3", L"Button4", L"GroupBox3",
       L"CheckBox1", L"Label8", L"Edit2", L"Button3", L"Button1", L"Button2", L"Panel2", L"Label5", L"Animate1"},
      {L"imgBack", L"Panel1", L"Image3", L"Label2", L"ListBox1", L"BtnNew", L"BtnMnt", L"BtnCan", L"Panel2",
       L"RBtnH", L"RBtnT"}};
  for (const auto& names : forms) {
    std::set<int> ids;
    for (const wchar_t* name : names) {
      int id = ControlId(name);
      EXPECT_GE(id, 0x1000);
      EXPECT_LE(id, 0xEFFF);
      EXPECT_TRUE(ids.insert(id).second) << "id clash";
    }
  }
  Form form({});
  Edit edit(form, {.name = L"Edit1"});
  EXPECT_EQ(GetDlgCtrlID(edit.Handle()), ControlId(L"Edit1"));
  EXPECT_EQ(edit.Name(), L"Edit1");
}

// Notifications of controls inside a group box inside a panel reach their callbacks; selecting
// from code raises no change, the user's choice does; unticking from code runs the click handler.
TEST(WinUiControls, CallbacksThroughPanelAndGroupBox) {
  Form form({.bounds = {0, 0, 400, 300}});
  Panel panel(form, {.name = L"Panel1", .bounds = {10, 10, 380, 260}, .colour = kSilver});
  GroupBox group(panel, {.name = L"GroupBox1", .bounds = {5, 5, 370, 200}, .caption = L"グループ"});
  Button button(group, {.name = L"Button1", .bounds = {10, 20, 80, 25}, .text = L"実行", .hint = L"ヒント"});
  Edit edit(group, {.name = L"Edit1", .bounds = {10, 50, 100, 21}});
  ComboBox combo(group, {.name = L"ComboBox1", .bounds = {10, 80, 60, 21}, .items = {L"C:\\", L"D:\\"}});
  CheckBox check(group, {.name = L"CheckBox1", .bounds = {10, 110, 100, 17}, .text = L"退避", .checked = true});
  RadioButton first(panel, {.name = L"RBtnH", .bounds = {10, 210, 100, 17}, .text = L"一", .checked = true});
  RadioButton second(panel, {.name = L"RBtnT", .bounds = {120, 210, 100, 17}, .text = L"二"});
  int clicks = 0, edits = 0, changes = 0, ticks = 0;
  button.onClick = [&] { ++clicks; };
  edit.onChange = [&] { ++edits; };
  combo.onChange = [&] { ++changes; };
  check.onClick = [&] { ++ticks; };
  Settle(form);

  SendMessageW(button.Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(clicks, 1);
  edit.SetText(L"abc");
  EXPECT_EQ(edits, 1);

  combo.Select(0);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(combo.SelectedText(), L"C:\\");
  // The user moves the selection with the arrow key.
  SendMessageW(combo.Handle(), WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(combo.Selected(), 1);
  EXPECT_EQ(changes, 1);

  // Resizing sets the field; the opened list keeps its room below it.
  combo.Resize(80, 21);
  RECT dropped{};
  SendMessageW(combo.Handle(), CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
  EXPECT_GT(dropped.bottom - dropped.top, 100);
  EXPECT_EQ(combo.Width(), 80);

  check.SetChecked(false);
  EXPECT_EQ(ticks, 1);
  check.SetChecked(false);
  EXPECT_EQ(ticks, 1);
  SendMessageW(check.Handle(), BM_CLICK, 0, 0);
  EXPECT_TRUE(check.IsChecked());
  EXPECT_EQ(ticks, 2);

  second.SetChecked(true);
  EXPECT_TRUE(second.IsChecked());
  EXPECT_FALSE(first.IsChecked());
  EXPECT_EQ(button.Hint(), L"ヒント");
}

// With key preview the form sees a key pressed in a child with the modifiers held then; without
// it the form hears nothing.
TEST(WinUiForm, KeyPreviewSeesChildKeysWithModifiers) {
  for (bool preview : {true, false}) {
    Form form({.bounds = {0, 0, 300, 200}, .keyPreview = preview});
    Edit edit(form, {.name = L"Edit1", .bounds = {10, 10, 100, 21}});
    std::vector<KeyEvent> seen;
    form.onKeyDown = [&](const KeyEvent& key) {
      seen.push_back(key);
      return true;
    };
    Settle(form);
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = keys[VK_SHIFT] = 0x80;
    SetKeyboardState(keys);
    PostMessageW(edit.Handle(), WM_KEYDOWN, VK_F12, 1);
    ProcessMessages();
    keys[VK_CONTROL] = keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
    if (preview) {
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_EQ(seen[0].key, static_cast<UINT>(VK_F12));
      EXPECT_TRUE(seen[0].ctrl);
      EXPECT_TRUE(seen[0].shift);
      EXPECT_FALSE(seen[0].alt);
    } else {
      EXPECT_TRUE(seen.empty());
    }
  }
}

// A read-only edit keeps the colour it was given.
TEST(WinUiControls, EditKeepsColourWhenReadOnly) {
  const Colour green = Rgb(10, 200, 30);
  Form form({.bounds = {0, 0, 300, 200}});
  Edit edit(form, {.name = L"Edit1", .bounds = {10, 10, 150, 24}, .colour = green});
  Settle(form);
  RECT client{};
  GetClientRect(edit.Handle(), &client);
  const int x = client.right - 3, y = client.bottom / 2;
  EXPECT_EQ(PixelAt(edit.Handle(), x, y), green);
  edit.SetReadOnly(true);
  ProcessMessages();
  EXPECT_TRUE(edit.IsReadOnly());
  EXPECT_EQ(PixelAt(edit.Handle(), x, y), green);
  edit.SetReadOnly(false);
  ProcessMessages();
  EXPECT_EQ(PixelAt(edit.Handle(), x, y), green);
}

// An auto-sized label fits its text; a transparent label shows its parent's colour around the
// letters, and of two overlapping transparent labels the one in front is painted last.
TEST(WinUiLabel, AutoSizeTransparencyAndOrder) {
  const Colour blue = Rgb(0, 128, 192);
  Form form({.bounds = {0, 0, 400, 300}, .background = blue});
  FontRef title = MakeFont({.points = 36, .bold = true, .italic = true});
  Label shadow(form, {.name = L"Label7", .bounds = {8, 8}, .text = L"■", .transparent = true, .font = title});
  Label front(form, {.name = L"Label6", .bounds = {4, 4}, .text = L"■", .transparent = true, .colour = kRed,
                     .font = title});
  Label plain(form, {.name = L"Label1", .bounds = {10, 200}, .text = L"表示", .background = kWhite});
  front.BringToFront();
  Settle(form);

  EXPECT_EQ(front.Width(), MeasureTextWidth(*title, L"■"));
  const int oldWidth = plain.Width();
  plain.SetText(L"表示をのばす");
  EXPECT_EQ(plain.Width(), MeasureTextWidth(*plain.GetFont(), L"表示をのばす"));
  EXPECT_GT(plain.Width(), oldWidth);
  ProcessMessages();

  Rect f = front.Bounds();
  // The middle of the front square lies inside both squares.
  EXPECT_EQ(PixelAt(form.Handle(), f.left + f.width / 2 + 2, f.top + f.height / 2 + 2), kRed);
  // The top-left corner of a glyph cell is background: the form's blue, the plain label's white.
  EXPECT_EQ(PixelAt(form.Handle(), f.left, f.top), blue);
  EXPECT_EQ(PixelAt(plain.Handle(), 0, 0), kWhite);

  // A shorter text leaves no trace of the longer one behind a transparent label.
  front.SetText(L"");
  ProcessMessages();
  EXPECT_EQ(PixelAt(form.Handle(), f.left + f.width / 2 - 2, f.top + f.height / 2 - 2), RGB(0, 0, 0));
}

// A panel asked for no edge is its colour up to its border; the raised edge darkens the bottom
// and right lines.
TEST(WinUiPanel, RaisedEdgeOnlyWhenAsked) {
  Form form({.bounds = {0, 0, 300, 200}, .background = Rgb(0, 128, 192)});
  Panel raised(form, {.name = L"Panel1", .bounds = {10, 10, 120, 40}, .colour = kSilver});
  Panel flat(form, {.name = L"Panel2", .bounds = {10, 70, 120, 40}, .colour = kSilver, .bevel = false});
  Settle(form);
  const COLORREF silver = ResolveColour(kSilver);
  const POINT border[] = {{0, 0}, {60, 0}, {0, 20}, {119, 20}, {60, 39}, {119, 39}};
  for (const POINT& p : border) {
    EXPECT_EQ(PixelAt(flat.Handle(), p.x, p.y), silver) << p.x << "," << p.y;
  }
  EXPECT_EQ(PixelAt(raised.Handle(), 60, 20), silver);
  EXPECT_NE(PixelAt(raised.Handle(), 119, 20), silver);
  EXPECT_NE(PixelAt(raised.Handle(), 60, 39), silver);
}

// A one-shot timer fires once; a repeating one keeps firing.
TEST(WinUiTimer, OneShotAndRepeating) {
  Timer once({.intervalMs = 30, .oneShot = true});
  Timer repeating({.intervalMs = 30});
  int onceCount = 0, repeatCount = 0;
  once.onTimer = [&] { ++onceCount; };
  repeating.onTimer = [&] { ++repeatCount; };
  DWORD end = GetTickCount() + 400;
  while (GetTickCount() < end) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    ProcessMessages();
  }
  EXPECT_EQ(onceCount, 1);
  EXPECT_FALSE(once.IsEnabled());
  EXPECT_GE(repeatCount, 3);
}

// The five kinds open and size the control; other kinds are refused. A playing animation keeps
// changing on the screen while the GUI thread is blocked.
TEST(WinUiAnimation, KindsAndPlayingWhileBlocked) {
  Form form({.bounds = {100, 100, 300, 200}});
  Panel panel(form, {.name = L"Panel2", .bounds = {0, 0, 289, 105}, .colour = kSilver});
  Animation animation(panel, {.name = L"Animate1", .bounds = {122, 37, 16, 16}});
  for (int kind : {1, 2, 5, 8, 3}) {
    EXPECT_TRUE(animation.SetAnimation(kind)) << kind;
    EXPECT_EQ(static_cast<int>(animation.Current()), kind);
    EXPECT_GT(animation.Width(), 0);
    EXPECT_GT(animation.Height(), 0);
  }
  EXPECT_FALSE(animation.SetAnimation(4));
  EXPECT_TRUE(animation.SetAnimation(3));
  animation.Play();
  EXPECT_TRUE(animation.IsActive());
  Settle(form);

  std::atomic<bool> done{false};
  std::set<std::vector<COLORREF>> frames;
  std::thread watcher([&] {
    HWND hwnd = animation.Handle();
    RECT r{};
    GetWindowRect(hwnd, &r);
    while (!done) {
      std::vector<COLORREF> sample;
      HDC screen = GetDC(nullptr);
      for (int y = r.top; y < r.bottom; y += 2) {
        for (int x = r.left; x < r.right; x += 2) {
          sample.push_back(GetPixel(screen, x, y));
        }
      }
      ReleaseDC(nullptr, screen);
      frames.insert(sample);
      Sleep(40);
    }
  });
  Sleep(1500);  // the GUI thread blocks, as during a copy
  done = true;
  watcher.join();
  EXPECT_GE(frames.size(), 3u) << "the animation stood still while the GUI thread was blocked";
  animation.Stop();
  EXPECT_FALSE(animation.IsActive());
}

// Closing runs the close handler every time and ends the message loop; the controls stay usable.
TEST(WinUiForm, CloseEndsLoopAndRunsHandlerEachTime) {
  Form form({.bounds = {0, 0, 200, 100}});
  Edit edit(form, {.name = L"Edit1", .bounds = {0, 0, 50, 20}});
  int closes = 0;
  form.onClose = [&] { ++closes; };
  Timer timer({.intervalMs = 20, .oneShot = true});
  timer.onTimer = [&] { PostMessageW(form.Handle(), WM_CLOSE, 0, 0); };
  form.ShowForm();
  EXPECT_EQ(RunMessageLoop(form), 0);
  EXPECT_TRUE(form.IsClosed());
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(IsWindowVisible(form.Handle()));
  edit.SetText(L"まだ使える");
  EXPECT_EQ(edit.Text(), L"まだ使える");
  form.Close();
  EXPECT_EQ(closes, 2);
}

// ProcessMessages handles what is pending and returns.
TEST(WinUiMessages, ProcessMessagesHandlesPendingAndReturns) {
  Form form({.bounds = {0, 0, 200, 100}});
  Button button(form, {.name = L"Button1", .bounds = {0, 0, 50, 20}, .text = L"押す"});
  int clicks = 0;
  button.onClick = [&] { ++clicks; };
  Settle(form);
  PostMessageW(button.Handle(), BM_CLICK, 0, 0);
  PostMessageW(button.Handle(), BM_CLICK, 0, 0);
  ProcessMessages();
  EXPECT_EQ(clicks, 2);
}

// A posted call waits for message handling, runs once, and keeps its place behind what was queued
// before it; a form destroyed first drops it.
TEST(WinUiMessages, PostedCallsRunInOrderWhenMessagesAreHandled) {
  std::vector<int> order;
  {
    Form form({.bounds = {0, 0, 200, 100}});
    Button button(form, {.name = L"Button1", .bounds = {0, 0, 50, 20}, .text = L"押す"});
    button.onClick = [&] { order.push_back(0); };
    Settle(form);
    PostMessageW(button.Handle(), BM_CLICK, 0, 0);
    form.Post([&] { order.push_back(1); });
    form.Post([&] { order.push_back(2); });
    EXPECT_TRUE(order.empty());
    ProcessMessages();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    ProcessMessages();
    EXPECT_EQ(order.size(), 3u);
    form.Post([&] { order.push_back(3); });
  }
  ProcessMessages();
  EXPECT_EQ(order.size(), 3u);
}

// Text measuring follows the font: a larger size is wider, and the list box keeps its item height.
TEST(WinUiFont, MeasuringAndItemHeight) {
  FontRef small = MakeFont({.points = 20, .bold = true, .italic = true});
  FontRef large = MakeFont({.points = 36, .bold = true, .italic = true});
  const wchar_t* title = L"セットアップ ";
  EXPECT_GT(MeasureTextWidth(*large, title), MeasureTextWidth(*small, title));
  EXPECT_GT(MeasureTextWidth(*small, title), 0);
  Form form({.bounds = {0, 0, 300, 300}});
  ListBox list(form, {.name = L"ListBox1", .bounds = {0, 0, 200, 100}, .items = {L"一", L"二"}, .itemHeight = 12});
  EXPECT_EQ(SendMessageW(list.Handle(), LB_GETITEMHEIGHT, 0, 0), 12);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Item(1), L"二");
}

}  // namespace
