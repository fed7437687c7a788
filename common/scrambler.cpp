#include "common/scrambler.h"

#include <optional>

#include "common/profile_text.h"
#include "common/text.h"

#ifndef VARNEL_SCRAMBLE_KEY
#error "VARNEL_SCRAMBLE_KEY (ten decimal digits) comes from the build setting of the same name"
#endif

namespace scrambler {
namespace {

constexpr std::string_view kKey = VARNEL_SCRAMBLE_KEY;

constexpr bool IsTenDigits(std::string_view key) {
  if (key.size() != 10) return false;
  for (char c : key) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}
static_assert(IsTenDigits(kKey), "VARNEL_SCRAMBLE_KEY must be ten decimal digits");

// Digit for the byte at zero-based position i: the key is walked cyclically from its first digit.
unsigned DigitAt(std::size_t i) { return static_cast<unsigned>(kKey[i % kKey.size()] - '0'); }

}  // namespace

std::string_view ScrambleKey() { return kKey; }

std::string ShiftBytes(std::string_view bytes, bool encode) {
  std::string out(bytes.size(), '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const unsigned b = static_cast<unsigned char>(bytes[i]);
    const unsigned d = DigitAt(i);
    out[i] = static_cast<char>((encode ? b + d : b + 256 - d) & 0xFFu);
  }
  return out;
}

std::wstring LauncherDecodeUnits(std::wstring_view scrambled, const std::function<std::wstring(char)>& byteToText) {
  std::wstring out;
  for (std::size_t i = 0; i < scrambled.size(); ++i) {
    const unsigned low = static_cast<unsigned>(scrambled[i]) & 0xFFu;
    out += byteToText(static_cast<char>((low + 256 - DigitAt(i)) & 0xFFu));
  }
  return out;
}

std::wstring EncodeValueWith(std::wstring_view text, ToBytesFn toBytes, FromBytesFn fromBytes) {
  return fromBytes(ShiftBytes(toBytes(text), true));
}

std::wstring DecodeValueWith(std::wstring_view scrambled, ToBytesFn toBytes, FromBytesFn fromBytes) {
  return fromBytes(ShiftBytes(toBytes(scrambled), false));
}

std::wstring CurrentEntryFrom(std::wstring_view keyList, const std::function<std::wstring(const std::wstring&)>& readValue,
                              const std::function<std::wstring(std::wstring_view)>& decode) {
  std::optional<std::wstring> greatest;
  for (std::wstring& name : profile::SplitKeyList(keyList)) {
    if (!greatest || text::CompareOrdinal(name, *greatest) > 0) greatest = std::move(name);
  }
  if (!greatest) return {};

  const std::wstring stored = readValue(*greatest);
  if (stored.empty()) return {};
  std::wstring value = decode(text::Trim(stored));
  if (text::StartsWithNoCase(value, L"/P:")) value.erase(0, 3);
  return value.substr(0, 2);
}

}  // namespace scrambler
