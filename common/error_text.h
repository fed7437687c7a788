// Error codes to user text, in one place: the system's message text, the I/O error message table
// and its variants for the file copy and the install log. Windows only.
#pragma once
#include <cstddef>
#include <string>

namespace errtext {

// The file layer's own I/O error codes; codes 2 to 5 and any other are operating-system codes.
inline constexpr int kReadPastEnd = 100;   // read beyond the end of a file
inline constexpr int kDiskFull = 101;      // write failed, disk full
inline constexpr int kInvalidInput = 106;  // invalid numeric input

// The system's message text for code (FormatMessageW from the system table, default language),
// without its trailing line break, cut to at most maxChars characters. Empty when the system has
// no text for the code.
std::wstring SystemMessage(unsigned long code, std::size_t maxChars);

// The I/O error message table of the list loaders: "ファイルが見つかりません。" for 2 and so on; any
// other code gives the system's text for it (at most 513 characters), or
// "その他のエラーが発生しました。" when the system has none.
std::wstring IoErrorMessage(int code);

// The copy error table (file copy and project copy): "(" path ")" followed by the message, except
// for codes 4 and 106, which carry no path. Any other code: the system's text for it, at most
// maxSystemChars characters.
std::wstring CopyErrorMessage(int code, const std::wstring& path, std::size_t maxSystemChars = 256);

// The install log's table: "ログファイルエラー:" followed by the I/O error message table's text.
std::wstring LogErrorMessage(int code);

}  // namespace errtext
