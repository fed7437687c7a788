// The harness test program: a small form built with winui for the operator library's tests.
// Its exit code is the length of the edit's text when the form closes, so a test sees that
// typed text arrived and that the exit code comes back.
#include <windows.h>

#include "harness_app.h"
#include "winui/winui.h"

namespace {

using namespace harness_app;

// Builds the form with its controls and wires the handlers; wWinMain shows it, runs the message
// loop until the form closes, then reads edit1. The form is declared first because each control
// takes its parent by reference when constructed, so a container must come before its children.
// The handlers capture this, so the object has to stay in place while the loop runs.
struct HarnessForm {
  winui::Form form{{.caption = kCaption,
                    .bounds = {0, 0, 360, 240},
                    .clientSize = true,
                    .placement = winui::Placement::Centred,
                    .background = winui::kWhite,
                    .keyPreview = true,
                    .applicationTitle = L"ハーネス試験"}};
  winui::Panel panel1{form, {.name = L"Panel1", .bounds = {8, 8, 344, 224}, .colour = winui::kSilver}};
  winui::Picture image1{panel1, {.name = L"Image1", .bounds = {8, 8, 32, 32}, .kind = winui::PictureKind::Bitmap,
                                 .resource = kBitmapResource}};
  winui::Label label1{panel1, {.name = L"Label1", .bounds = {48, 12}, .text = L"ラベル"}};
  winui::Label label2{panel1, {.name = L"Label2", .bounds = {200, 12}, .text = kEditable}};
  winui::GroupBox groupBox1{panel1, {.name = L"GroupBox1", .bounds = {8, 44, 328, 64}, .caption = L"入力"}};
  winui::Edit edit1{groupBox1, {.name = L"Edit1", .bounds = {8, 20, 200, 21}}};
  winui::ComboBox comboBox1{groupBox1, {.name = L"ComboBox1", .bounds = {216, 20, 100, 21},
                                        .items = {L"C:\\", L"D:\\", L"N:\\"}}};
  winui::ListBox listBox1{panel1, {.name = L"ListBox1", .bounds = {8, 116, 200, 64},
                                   .items = {L"一行目", L"二行目"}, .itemHeight = 12}};
  winui::CheckBox checkBox1{panel1, {.name = L"CheckBox1", .bounds = {216, 116, 110, 17}, .text = L"退避を行う",
                                     .checked = true}};
  winui::Button button1{panel1, {.name = L"Button1", .bounds = {8, 190, 113, 25}, .text = kMessageButton,
                                 .hint = L"メッセージを表示"}};
  winui::Button button2{panel1, {.name = L"Button2", .bounds = {223, 190, 113, 25}, .text = L"中止"}};

  HarnessForm() {
    // Index 1 is the second item, D:\; the control test expects exactly this selection.
    comboBox1.Select(1);
    button1.onClick = [this] {
      winui::ShowMessage({.text = kMessage, .caption = kCaption, .icon = winui::MessageIcon::Information,
                          .owner = &form});
      // Set only once ShowMessage has returned, so a test can wait for this text to know the box
      // was answered.
      label1.SetText(kAfterMessage);
    };
    button2.onClick = [this] { form.Close(); };
    form.onKeyDown = [this](const winui::KeyEvent& key) {
      if (key.key == VK_F12 && key.shift && key.ctrl) {
        edit1.SetReadOnly(!edit1.IsReadOnly());
        // Read after the toggle, so the label names the new state: the first press makes the edit
        // read-only and shows kReadOnly, the second brings back kEditable.
        label2.SetText(edit1.IsReadOnly() ? kReadOnly : kEditable);
        return true;
      }
      return false;
    };
  }
};

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  HarnessForm harness;
  harness.form.ShowForm();
  winui::RunMessageLoop(harness.form);
  // The harness is still alive after the loop, so the text can be read here; typing "abcｱｲ" gives
  // 5.
  return static_cast<int>(harness.edit1.Text().size());
}
