#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "common/error_text.h"

namespace {

constexpr int kNoSuchCode = 0x2000ABCD;  // a customer-bit code: the system has no text for it

// The loader's table, the copy table with its path prefixes and the log table, character for
// character (the table texts keep their spelling, "ありあません" included).
TEST(ErrorText, TablesExactly) {
  const std::wstring p = L"C:\\在庫\\a.dat";
  const struct {
    int code;
    std::wstring io, copy;
  } rows[] = {
      {2, L"ファイルが見つかりません。", L"(" + p + L")ファイルが見つかりません。"},
      {3, L"装置が使用できません。", L"(" + p + L")ファイル名が無効です。"},
      {4, L"開いているファイルが多すぎます。", L"開いているファイルが多すぎます。"},
      {5, L"アクセスできません。", L"(" + p + L")アクセスできません。"},
      {100, L"ファイルの最後に到達しました。", L"(" + p + L")ファイルの最後に到達しました。"},
      {101, L"ディスクに空き容量がありあません。", L"(" + p + L")ディスクに空き容量がありません。"},
      {106, L"入力値が無効です。", L"入力値が無効です。"},
      {kNoSuchCode, L"その他のエラーが発生しました。", L"(" + p + L")その他のエラーが発生しました。"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(errtext::IoErrorMessage(r.code), r.io) << r.code;
    EXPECT_EQ(errtext::CopyErrorMessage(r.code, p), r.copy) << r.code;
    EXPECT_EQ(errtext::LogErrorMessage(r.code), L"ログファイルエラー:" + r.io) << r.code;
  }
}

// Any other code: the system's text for that code, without its line break, cut to the length
// each table allows; the system text of a known code is its real text.
TEST(ErrorText, SystemTextForOtherCodes) {
  const std::wstring sharing = errtext::SystemMessage(ERROR_SHARING_VIOLATION, 513);
  ASSERT_FALSE(sharing.empty());
  EXPECT_NE(sharing.back(), L'\n');
  EXPECT_NE(sharing.back(), L'\r');

  // The text the system itself gives, looked up here independently of the helper.
  wchar_t buffer[1024] = {};
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                 ERROR_SHARING_VIOLATION, 0, buffer, 1024, nullptr);
  ASSERT_GT(n, 0u);
  std::wstring expected(buffer, n);
  while (!expected.empty() && (expected.back() == L'\n' || expected.back() == L'\r')) expected.pop_back();
  EXPECT_EQ(sharing, expected);

  EXPECT_EQ(errtext::IoErrorMessage(ERROR_SHARING_VIOLATION), sharing);
  EXPECT_EQ(errtext::LogErrorMessage(ERROR_SHARING_VIOLATION), L"ログファイルエラー:" + sharing);
  EXPECT_EQ(errtext::CopyErrorMessage(ERROR_SHARING_VIOLATION, L"D:\\x"), L"(D:\\x)" + sharing.substr(0, 256));
  EXPECT_EQ(errtext::CopyErrorMessage(ERROR_SHARING_VIOLATION, L"D:\\x", 4), L"(D:\\x)" + sharing.substr(0, 4));
  EXPECT_EQ(errtext::SystemMessage(ERROR_SHARING_VIOLATION, 3), sharing.substr(0, 3));
  EXPECT_EQ(errtext::SystemMessage(kNoSuchCode, 513), L"");
}

}  // namespace
