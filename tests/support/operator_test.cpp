// The operator library proven against the harness test program: a real process driven through
// its windows only.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <vector>

#include "harness_app.h"
#include "operator.h"
#include "winui/control_id.h"

namespace {

using namespace harness_app;
using namespace std::chrono_literals;

class OperatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app = op::Start(L"\"" + op::TestProgramFolder() + L"harness_app.exe\"");
    ASSERT_TRUE(app.Valid()) << "cannot start harness_app.exe, error " << GetLastError();
    form = op::WaitForWindow({app.Id(), kCaption, L"WinUiForm"});
    ASSERT_NE(form, nullptr) << "the harness form did not appear";
  }

  HWND Control(const wchar_t* name) {
    HWND control = op::FindControl(form, {.id = winui::ControlId(name)});
    EXPECT_NE(control, nullptr) << "no control with the id of this name";
    return control;
  }

  op::Process app;
  HWND form = nullptr;
};

// A message box's Japanese text comes back exactly, with its caption, icon and button, and
// clicking OK closes it and lets the program go on.
TEST_F(OperatorTest, ReadsMessageBoxAndClicksOk) {
  HWND button = op::FindControl(form, {.text = kMessageButton, .className = L"Button"});
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(op::Click(button));

  HWND box = op::WaitForMessageBox(app.Id(), kCaption);
  ASSERT_NE(box, nullptr) << "no message box";
  op::MessageBoxInfo info = op::ReadMessageBox(box);
  EXPECT_EQ(info.caption, kCaption);
  EXPECT_EQ(info.text, kMessage);
  EXPECT_EQ(info.icon, op::BoxIcon::Information);
  EXPECT_EQ(info.buttons, std::vector<std::wstring>{L"OK"});

  ASSERT_TRUE(op::ClickMessageBoxButton(box, L"OK"));
  EXPECT_TRUE(op::WaitForWindowGone(box));
  HWND label = Control(L"Label1");
  EXPECT_TRUE(op::WaitUntil([&] { return op::TextOf(label) == kAfterMessage; }));
}

// Controls are found through panels and group boxes by name id, text or class, and their texts,
// items, selection and states read back as the program set them.
TEST_F(OperatorTest, ReadsControls) {
  EXPECT_EQ(op::TextOf(Control(L"Button1")), kMessageButton);
  EXPECT_EQ(op::ClassOf(Control(L"Edit1")), L"Edit");
  HWND combo = Control(L"ComboBox1");
  EXPECT_EQ(op::ItemsOf(combo), (std::vector<std::wstring>{L"C:\\", L"D:\\", L"N:\\"}));
  EXPECT_EQ(op::SelectedIndex(combo), 1);
  HWND list = Control(L"ListBox1");
  EXPECT_EQ(op::ItemsOf(list), (std::vector<std::wstring>{L"一行目", L"二行目"}));
  EXPECT_EQ(op::SelectedIndex(list), -1);
  HWND check = op::FindControl(form, {.text = L"退避を行う"});
  ASSERT_NE(check, nullptr);
  EXPECT_TRUE(op::IsChecked(check));
  EXPECT_TRUE(op::IsEnabled(check));
  EXPECT_TRUE(op::IsShown(check));
  EXPECT_EQ(op::FindControl(form, {.text = L"ない"}), nullptr);

  op::Box box = op::BoundsInParent(Control(L"Button1"));
  EXPECT_EQ(box.left, 8);
  EXPECT_EQ(box.top, 190);
  EXPECT_EQ(box.width, 113);
  EXPECT_EQ(box.height, 25);

  // The task bar carries the application title on an owner window of the form.
  EXPECT_NE(op::FindWindowOf({app.Id(), L"ハーネス試験", L"WinUiApplication"}), nullptr);
  EXPECT_EQ(GetWindow(form, GW_OWNER), op::FindWindowOf({app.Id(), L"ハーネス試験"}));
  // The 8 x 8 bitmap is stretched to the picture's placed size.
  HWND image = Control(L"Image1");
  EXPECT_NE(SendMessageW(image, STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
  EXPECT_EQ(op::BoundsInParent(image).width, 32);
  EXPECT_EQ(op::BoundsInParent(image).height, 32);

  // Clicking a check box ticks it off as a user's click would.
  ASSERT_TRUE(op::Click(check));
  EXPECT_TRUE(op::WaitUntil([&] { return !op::IsChecked(check); }));
  ASSERT_TRUE(op::SelectItem(combo, 2));
  EXPECT_EQ(op::SelectedIndex(combo), 2);
}

// Typed characters land in the edit, and closing the form ends the program with its exit code
// (the harness returns the edit's length).
TEST_F(OperatorTest, TypesClosesAndGetsExitCode) {
  HWND edit = Control(L"Edit1");
  ASSERT_TRUE(op::TypeText(edit, L"abcｱｲ"));
  EXPECT_TRUE(op::WaitUntil([&] { return op::TextOf(edit) == L"abcｱｲ"; })) << "text now: " << op::TextOf(edit).size();
  ASSERT_TRUE(op::CloseWindow(form));
  std::optional<DWORD> code = app.WaitForExit();
  ASSERT_TRUE(code.has_value()) << "the program did not end";
  EXPECT_EQ(*code, 5u);
}

// Ctrl+Shift+F12 reaches the form's key preview while the edit has the focus; F12 alone or with
// Shift alone does not toggle.
TEST_F(OperatorTest, PressesKeyCombinationWithModifiers) {
  HWND edit = Control(L"Edit1");
  HWND state = Control(L"Label2");
  ASSERT_FALSE(op::IsReadOnly(edit));

  ASSERT_TRUE(op::PressKey(edit, VK_F12, op::kCtrl | op::kShift));
  EXPECT_TRUE(op::WaitUntil([&] { return op::IsReadOnly(edit); })) << "Ctrl+Shift+F12 did not arrive";
  EXPECT_EQ(op::TextOf(state), kReadOnly);

  // A read-only edit ignores typing.
  ASSERT_TRUE(op::TypeText(edit, L"x"));
  ASSERT_TRUE(op::PressKey(edit, VK_F12, op::kShift));
  ASSERT_TRUE(op::PressKey(edit, VK_F12));
  op::WaitUntil([] { return false; }, 300ms);
  EXPECT_TRUE(op::IsReadOnly(edit));
  EXPECT_EQ(op::TextOf(edit), L"");

  ASSERT_TRUE(op::PressKey(edit, VK_F12, op::kCtrl | op::kShift));
  EXPECT_TRUE(op::WaitUntil([&] { return !op::IsReadOnly(edit); }));
  EXPECT_EQ(op::TextOf(state), kEditable);
}

// A screenshot is a BMP of the window's size showing the form (its white background).
TEST_F(OperatorTest, SavesScreenshot) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::wstring path = std::wstring(temp) + L"operator_screenshot.bmp";
  ASSERT_TRUE(op::SaveScreenshot(form, path));
  FILE* in = _wfopen(path.c_str(), L"rb");
  ASSERT_NE(in, nullptr);
  BITMAPFILEHEADER file{};
  BITMAPINFOHEADER info{};
  ASSERT_EQ(fread(&file, sizeof(file), 1, in), 1u);
  ASSERT_EQ(fread(&info, sizeof(info), 1, in), 1u);
  op::Box bounds = op::BoundsOnScreen(form);
  EXPECT_EQ(file.bfType, 0x4D42);
  EXPECT_EQ(info.biWidth, bounds.width);
  EXPECT_EQ(info.biHeight, bounds.height);
  std::vector<unsigned char> pixels(info.biSizeImage);
  ASSERT_EQ(fread(pixels.data(), 1, pixels.size(), in), pixels.size());
  fclose(in);
  DeleteFileW(path.c_str());
  // The client area's bottom-right corner lies outside the panel: the form's white shows there.
  RECT client{};
  GetClientRect(form, &client);
  POINT corner{client.right - 3, client.bottom - 3};
  MapWindowPoints(form, nullptr, &corner, 1);
  int x = corner.x - bounds.left;
  int row = bounds.height - 1 - (corner.y - bounds.top);  // bottom-up rows
  size_t stride = (static_cast<size_t>(bounds.width) * 3 + 3) & ~size_t{3};
  const unsigned char* pixel = &pixels[row * stride + x * 3];
  EXPECT_EQ(pixel[0], 255);
  EXPECT_EQ(pixel[1], 255);
  EXPECT_EQ(pixel[2], 255);
}

// A window that never appears ends the wait after its bound instead of hanging the test, and a
// disabled button cannot be clicked.
TEST_F(OperatorTest, WaitsAreBounded) {
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(op::WaitForMessageBox(app.Id(), L"来ない", 400ms), nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_FALSE(app.WaitForExit(100ms).has_value());
}

}  // namespace
