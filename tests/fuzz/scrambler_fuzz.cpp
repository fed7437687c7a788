// The value scrambler of the product settings file. Rules checked for any value:
// - decode(encode(v)) == v and encode(decode(v)) == v, lengths kept, the key repeating every
//   ten bytes;
// - what the setup engine stores, read back by the launcher as the system reads the file (CP932
//   to text) and decoded unit by unit, gives the value again when the stored bytes are plain
//   ASCII (drive values such as "/P:D:\" are).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/scrambler.h"
#include "cp932.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view value(reinterpret_cast<const char*>(data), size);
  const std::string_view key = scrambler::ScrambleKey();
  FUZZ_REQUIRE(key.size() == 10 && key.find_first_not_of("0123456789") == std::string_view::npos);

  const std::string encoded = scrambler::ShiftBytes(value, true);
  const std::string decoded = scrambler::ShiftBytes(value, false);
  FUZZ_REQUIRE(encoded.size() == size && decoded.size() == size);
  FUZZ_REQUIRE(scrambler::ShiftBytes(encoded, false) == value);
  FUZZ_REQUIRE(scrambler::ShiftBytes(decoded, true) == value);
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned shift = static_cast<unsigned char>(encoded[i]) - static_cast<unsigned char>(value[i]);
    FUZZ_REQUIRE((shift & 0xFF) <= 9);
    if (i >= 10) {
      const unsigned earlier = static_cast<unsigned char>(encoded[i - 10]) - static_cast<unsigned char>(value[i - 10]);
      FUZZ_REQUIRE((shift & 0xFF) == (earlier & 0xFF));
    }
  }

  bool ascii = true;
  for (char c : value) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  for (char c : encoded) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  const std::wstring stored = fuzzcp::FromCp932(encoded);
  const std::wstring launcher =
      scrambler::LauncherDecodeUnits(stored, [](char byte) { return fuzzcp::FromCp932(std::string_view(&byte, 1)); });
  if (ascii) FUZZ_REQUIRE(launcher == fuzzcp::FromCp932(value));
  return 0;
}
