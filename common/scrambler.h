// The value scrambler of the product settings file: an additive digit-key scramble. Byte j of a
// value (from 1) is shifted by key digit ((j - 1) mod 10) + 1; the walk restarts for every value.
// The ten-digit key is a build setting (VARNEL_SCRAMBLE_KEY), compiled in here only.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace scrambler {

// The ten decimal digits of the scramble key.
std::string_view ScrambleKey();

// Adds (encode) or subtracts (decode) the key digits, modulo 256, byte by byte.
std::string ShiftBytes(std::string_view bytes, bool encode);

// The launcher's decode over UTF-16 code units: the low eight bits of each unit minus its key
// digit, modulo 256, each resulting byte turned into text on its own by byteToText and appended.
std::wstring LauncherDecodeUnits(std::wstring_view scrambled, const std::function<std::wstring(char)>& byteToText);

// The setup engine's encode and decode with the ANSI code page conversions given: text -> bytes ->
// shifted -> the byte string as a whole back to text.
using ToBytesFn = std::string (*)(std::wstring_view);
using FromBytesFn = std::wstring (*)(std::string_view);
std::wstring EncodeValueWith(std::wstring_view text, ToBytesFn toBytes, FromBytesFn fromBytes);
std::wstring DecodeValueWith(std::wstring_view scrambled, ToBytesFn toBytes, FromBytesFn fromBytes);

// The current settings entry from a section's key list (as the profile read answers it) and a
// reader of one key's stored value: the value of the ordinally greatest key, trimmed, decoded by
// decode, without a leading "/P:" (any case), cut to its first two characters. Empty when the
// list has no name or the value is empty.
std::wstring CurrentEntryFrom(std::wstring_view keyList, const std::function<std::wstring(const std::wstring&)>& readValue,
                              const std::function<std::wstring(std::wstring_view)>& decode);

#ifdef _WIN32
// Setup engine: text -> ANSI bytes -> shifted -> the byte string as a whole back to text.
std::wstring EncodeValue(std::wstring_view text);
std::wstring DecodeValue(std::wstring_view scrambled);

// Launcher: LauncherDecodeUnits with each byte converted from the ANSI code page on its own; a
// lone lead byte of a double-byte character gives no character.
std::wstring LauncherDecode(std::wstring_view scrambled);

// The current settings entry of a section of the product settings file: the value of the
// ordinally greatest key, trimmed, decoded, without a leading "/P:" (any case), cut to its first
// two characters. Empty for a missing file, section, key or value.
std::wstring LookupCurrentEntry(const std::wstring& settingsFile, const std::wstring& section);
#endif

}  // namespace scrambler
