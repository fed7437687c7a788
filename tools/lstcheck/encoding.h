// The text boundary of the checker: list bytes are CP932 (the target systems' ANSI code page),
// messages are printed as UTF-8. One implementation per platform: iconv on Linux,
// MultiByteToWideChar on Windows.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace lstcheck {

// CP932 bytes to UTF-16 (Windows) or UTF-32 (Linux) text. *valid (when valid is not null) is false
// when a byte sequence is not CP932; such bytes become U+FFFD, so the rest of the line is still
// checked.
std::wstring DecodeCp932(std::string_view bytes, bool* valid);

// Text to UTF-8 for messages and JSON.
std::string ToUtf8(std::wstring_view text);

// A file-name component taken from a list (backslash paths) as a path of the host file system.
std::filesystem::path NativeName(std::wstring_view name);

// A path for messages, in UTF-8.
std::string PathForMessage(const std::filesystem::path& path);

}  // namespace lstcheck
