// Stored settings values and the profile answers they come in, CP932 by the host's real
// conversion. The input is a section's key list as the profile read answers it (names ended by
// NUL), then "\x01", then the stored values, one per line, handed out in order. Rules checked:
// - the setup engine's decode of its encode gives the value back for what the product stores
//   (plain ASCII such as "/P:D:\"), and for any text whose scrambled bytes the code page carries;
//   the launcher's unit-by-unit decode of a stored ASCII value gives it back too;
// - the key list splits into names that joined by NUL give the list back;
// - the current entry is the value of the greatest name only, read once, at most two characters,
//   without a leading "/P:", and the same on a second run (decode of any stored text included);
// - a profile answer is kept within its buffer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/profile_text.h"
#include "common/scrambler.h"
#include "common/text.h"
#include "cp932.h"
#include "fuzz_check.h"

namespace {

std::wstring FromAnsi(std::string_view bytes) { return fuzzcp::FromCp932(bytes); }
std::string ToAnsi(std::wstring_view text) { return fuzzcp::ToCp932(text); }
std::wstring Decode(std::wstring_view stored) { return scrambler::DecodeValueWith(stored, ToAnsi, FromAnsi); }
std::wstring Encode(std::wstring_view value) { return scrambler::EncodeValueWith(value, ToAnsi, FromAnsi); }

bool OrdinalLess(const std::wstring& a, const std::wstring& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](wchar_t x, wchar_t y) {
    return static_cast<std::uint32_t>(x) < static_cast<std::uint32_t>(y);
  });
}

void CheckRoundTrip(const std::wstring& value) {
  const std::wstring stored = Encode(value);
  FUZZ_REQUIRE(stored == Encode(value));
  bool plain = true;
  for (wchar_t c : value) plain = plain && c >= 0x20 && c <= 0x75;
  // Shifted by at most 9, such bytes stay ASCII: the values the product writes (drives, "/P:").
  if (plain) FUZZ_REQUIRE(Decode(stored) == value);
  const std::string bytes = ToAnsi(value);
  const std::string shifted = scrambler::ShiftBytes(bytes, true);
  bool valid = true;
  const std::wstring carried = fuzzcp::FromCp932(shifted, &valid);
  FUZZ_REQUIRE(carried == stored);
  if (valid && ToAnsi(carried) == shifted && FromAnsi(bytes) == value) FUZZ_REQUIRE(Decode(stored) == value);

  // The launcher reads the same stored value unit by unit; for ASCII bytes it agrees.
  const std::wstring launcher =
      scrambler::LauncherDecodeUnits(stored, [](char byte) { return fuzzcp::FromCp932(std::string_view(&byte, 1)); });
  FUZZ_REQUIRE(launcher.size() == stored.size());  // one conversion per unit, each giving one character here
  if (plain) FUZZ_REQUIRE(launcher == value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = input.find('\x01');
  const std::string_view listBytes = input.substr(0, cut);
  const std::string_view valueBytes = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);

  // Values, one per line; each is also a value to round-trip.
  std::vector<std::wstring> values;
  for (std::size_t start = 0; start <= valueBytes.size();) {
    std::size_t end = valueBytes.find('\n', start);
    if (end == std::string_view::npos) end = valueBytes.size();
    values.push_back(FromAnsi(valueBytes.substr(start, end - start)));
    start = end + 1;
  }
  for (const std::wstring& v : values) CheckRoundTrip(v);

  // The key list: NULs within the converted text stay (CP932 maps byte 0 to NUL).
  const std::wstring list = FromAnsi(listBytes);
  const std::vector<std::wstring> names = profile::SplitKeyList(list);
  std::wstring joined;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) joined += L'\0';
    joined += names[i];
  }
  FUZZ_REQUIRE(joined == list || joined + L'\0' == list);
  FUZZ_REQUIRE(names.empty() == list.empty());

  std::vector<std::wstring> asked;
  std::size_t next = 0;
  const auto read = [&](const std::wstring& key) {
    asked.push_back(key);
    return next < values.size() ? values[next++] : std::wstring();
  };
  const std::wstring entry = scrambler::CurrentEntryFrom(list, read, Decode);
  FUZZ_REQUIRE(entry.size() <= 2);
  if (names.empty()) {
    FUZZ_REQUIRE(asked.empty() && entry.empty());
  } else {
    FUZZ_REQUIRE(asked.size() == 1);
    FUZZ_REQUIRE(std::find(names.begin(), names.end(), asked[0]) != names.end());
    for (const std::wstring& n : names) FUZZ_REQUIRE(!OrdinalLess(asked[0], n));
    const std::wstring stored = values.empty() ? std::wstring() : values[0];
    std::wstring decoded = stored.empty() ? std::wstring() : Decode(text::Trim(stored));
    if (decoded.size() >= 3 && decoded[0] == L'/' && (decoded[1] == L'P' || decoded[1] == L'p') && decoded[2] == L':')
      decoded.erase(0, 3);
    FUZZ_REQUIRE(entry == decoded.substr(0, 2));
    next = 0;
    FUZZ_REQUIRE(scrambler::CurrentEntryFrom(list, read, Decode) == entry);
  }

  // A profile answer of n characters into a buffer of the size the helpers use.
  for (std::size_t n : {std::size_t{0}, list.size(), std::size_t{510}, std::size_t{511}, std::size_t{512}}) {
    FUZZ_REQUIRE(profile::ValueLength(n, 512) == std::min<std::size_t>(n, 511));
    std::size_t keep = 0;
    const std::size_t room = 512 + list.size() % 600;
    const bool complete = profile::KeyListComplete(n, room, 16u << 20, keep);
    FUZZ_REQUIRE(complete == (n + 2 < room));
    if (complete) FUZZ_REQUIRE(keep == n && keep < room);
    FUZZ_REQUIRE(profile::KeyListComplete(n, 16u << 20, 16u << 20, keep) && keep < (16u << 20));
  }
  return 0;
}
