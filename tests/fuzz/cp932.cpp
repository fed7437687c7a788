/*
 * Converts text between CP932 and wide characters through iconv. Both public functions hand their
 * own long-lived descriptor to one shared loop, which substitutes for whatever iconv rejects and
 * carries on, so bad input never ends a conversion early.
 */
#include "cp932.h"

#include <iconv.h>

#include <cerrno>
#include <cstdlib>

namespace fuzzcp {
namespace {

// One descriptor per direction for the life of the process: opening one per line would cost
// more than the parsers under test.
iconv_t Open(const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) std::abort();  // the host lacks CP932: no meaningful run
  return cd;
}

std::string Convert(iconv_t cd, std::string_view in, std::string_view replacement, std::size_t unit, bool* valid) {
  // The descriptor is reused across calls, so each conversion starts by resetting its state.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string out;
  char* src = const_cast<char*>(in.data());
  std::size_t left = in.size();
  char buffer[512];
  while (left > 0) {
    char* dst = buffer;
    std::size_t room = sizeof buffer;
    const std::size_t rc = iconv(cd, &src, &left, &dst, &room);
    out.append(buffer, sizeof buffer - room);
    // E2BIG only means the 512-byte buffer is full; src and left have already advanced, so the
    // next pass resumes there.
    if (rc != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
    if (valid) *valid = false;
    out.append(replacement);
    // Bytes 41 81 give "A", then the cut-off lead byte 81 is replaced and skipped, leaving 0.
    const std::size_t skip = left < unit ? left : unit;
    src += skip;
    left -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return out;
}

}  // namespace

std::wstring FromCp932(std::string_view bytes, bool* valid) {
  static iconv_t cd = Open("WCHAR_T", "CP932");
  // Convert only ever writes false.
  if (valid) *valid = true;
  const wchar_t substitute = L'\x30FB';
  const std::string wide =
      Convert(cd, bytes, std::string_view(reinterpret_cast<const char*>(&substitute), sizeof substitute), 1, valid);
  return std::wstring(reinterpret_cast<const wchar_t*>(wide.data()), wide.size() / sizeof(wchar_t));
}

std::string ToCp932(std::wstring_view text) {
  static iconv_t cd = Open("CP932", "WCHAR_T");
  // Skipping sizeof(wchar_t) bytes keeps src on a character boundary.
  return Convert(cd, std::string_view(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t)),
                 "?", sizeof(wchar_t), nullptr);
}

}  // namespace fuzzcp
