// What an exception escaping a step of Stagehand.exe becomes: a Japanese message under
// "Stagehand" with the stop icon, result code "99", and the form's close afterwards.
#include <windows.h>

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "fake_operator.h"
#include "setup/control/escaped_error.h"

namespace {

// Each kind of escaped exception names its cause in Japanese only (the program's English detail
// stays out of the box); the run's code becomes "99" whatever it was
// (an exception after the commands completed must not leave "00"), and the failure step runs.
TEST(EscapedError, ShownAsMessageWithResult99) {
  const struct {
    const char* what;
    std::exception_ptr error;
    std::wstring text;
  } cases[] = {
      {"out of memory", std::make_exception_ptr(std::bad_alloc()),
       L"メモリが不足したため、セットアップを中止します。"},
      {"std exception", std::make_exception_ptr(std::runtime_error("vector::_M_realloc_insert")),
       L"予期しないエラーが発生したため、セットアップを中止します。"},
      {"anything else", std::make_exception_ptr(42), L"予期しないエラーが発生したため、セットアップを中止します。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fakes::FakeOperator ui;
    std::wstring code = L"00";
    int closed = 0;
    escaped::RunGuarded(code, ui, [&] { std::rethrow_exception(c.error); }, [&] { ++closed; });
    EXPECT_EQ(code, L"99");
    EXPECT_EQ(closed, 1);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, c.text);
    EXPECT_EQ(ui.messages[0].caption, L"Stagehand");
    EXPECT_EQ(ui.messages[0].flags, static_cast<unsigned>(MB_OK | MB_ICONSTOP));
  }
}

// A step that ends normally leaves code, operator and form alone.
TEST(EscapedError, NormalStepIsUntouched) {
  fakes::FakeOperator ui;
  std::wstring code = L"00";
  int ran = 0, closed = 0;
  escaped::RunGuarded(code, ui, [&] { ++ran; }, [&] { ++closed; });
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(closed, 0);
  EXPECT_EQ(code, L"00");
  EXPECT_TRUE(ui.messages.empty());
}

// An exception from the failure step itself (the close) is reported too, not let out.
TEST(EscapedError, FailingCloseIsReportedAsWell) {
  fakes::FakeOperator ui;
  std::wstring code = L"";
  escaped::RunGuarded(code, ui, [] { throw std::bad_alloc(); }, [] { throw std::length_error("basic_string"); });
  EXPECT_EQ(code, L"99");
  ASSERT_EQ(ui.messages.size(), 2u);
  EXPECT_EQ(ui.messages[1].text, L"予期しないエラーが発生したため、セットアップを中止します。");
}

}  // namespace
