// Fuzzes the list-file line splitter with trimming as the list loaders use it: any bytes, any
// chunking; checks the rules that must hold for every input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/list_reader.h"
#include "common/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the chunk size, so CR LF pairs are split across reads too.
  const std::size_t chunk = 1 + data[0] % 17;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

  std::size_t contentBytes = 0;
  listfile::LineSplitter splitter([&](std::string_view line) {
    for (char c : line) {
      if (c == '\n' || c == '\r' || c == 26) std::abort();  // line ends never reach a line
    }
    contentBytes += line.size();
    // Bytes widened one by one, as single-byte characters, then trimmed like every list line.
    std::wstring wide;
    for (char c : line) wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    const std::wstring trimmed = text::Trim(wide);
    if (!trimmed.empty() && (trimmed.front() <= 32 || trimmed.back() <= 32)) std::abort();
    if (trimmed.size() > wide.size()) std::abort();
    return true;
  });
  for (std::size_t i = 0; i < input.size(); i += chunk) {
    if (!splitter.Feed(input.substr(i, chunk))) break;
  }
  splitter.Finish();

  // Lines hold exactly the bytes before the first Ctrl+Z that are not CR or LF.
  std::size_t expected = 0;
  for (char c : input) {
    if (c == 26) break;
    if (c != '\r' && c != '\n') ++expected;
  }
  if (contentBytes != expected) std::abort();
  return 0;
}
