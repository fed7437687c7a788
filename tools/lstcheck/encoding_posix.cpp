#include <iconv.h>

#include <cerrno>

#include "tools/lstcheck/encoding.h"

namespace lstcheck {
namespace {

// One iconv conversion of a whole buffer. On an invalid sequence the offending byte is replaced
// (by replacement, given in the target encoding) and conversion goes on after it.
std::string Convert(const char* to, const char* from, std::string_view in, std::string_view replacement,
                    std::size_t inUnit, bool* valid) {
  if (valid != nullptr) *valid = true;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    if (valid != nullptr) *valid = false;
    return {};
  }
  std::string out;
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  char buffer[1024];
  while (srcLeft > 0) {
    char* dst = buffer;
    std::size_t dstLeft = sizeof buffer;
    const std::size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buffer, sizeof buffer - dstLeft);
    if (rc != static_cast<std::size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL (a sequence cut at the end): skip one unit of input.
    if (valid != nullptr) *valid = false;
    out.append(replacement);
    const std::size_t skip = srcLeft < inUnit ? srcLeft : inUnit;
    src += skip;
    srcLeft -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  return out;
}

}  // namespace

std::wstring DecodeCp932(std::string_view bytes, bool* valid) {
  const wchar_t replacement = L'\xFFFD';
  const std::string wide =
      Convert("WCHAR_T", "CP932", bytes,
              std::string_view(reinterpret_cast<const char*>(&replacement), sizeof replacement), 1, valid);
  return std::wstring(reinterpret_cast<const wchar_t*>(wide.data()), wide.size() / sizeof(wchar_t));
}

std::string ToUtf8(std::wstring_view text) {
  return Convert("UTF-8", "WCHAR_T",
                 std::string_view(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t)),
                 "\xEF\xBF\xBD", sizeof(wchar_t), nullptr);
}

std::filesystem::path NativeName(std::wstring_view name) { return std::filesystem::path(ToUtf8(name)); }

std::string PathForMessage(const std::filesystem::path& path) { return path.string(); }

}  // namespace lstcheck
