// What the harness test program shows, shared with its tests so both read one text.
#pragma once

namespace harness_app {

inline constexpr wchar_t kCaption[] = L"ハーネス";
// Full-width and half-width letters, a full-width blank, a wave dash and a minus sign: the
// characters that go wrong first when a text passes a code page.
inline constexpr wchar_t kMessage[] = L"全角テキスト：ＡＢＣ　半角ｶﾅ、記号〜－（テスト）";
inline constexpr wchar_t kMessageButton[] = L"メッセージ";
inline constexpr wchar_t kAfterMessage[] = L"閉じた";
inline constexpr wchar_t kReadOnly[] = L"読み取り専用";
inline constexpr wchar_t kEditable[] = L"編集可";
inline constexpr int kBitmapResource = 101;

}  // namespace harness_app
