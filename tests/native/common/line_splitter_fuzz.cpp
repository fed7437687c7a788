// Fuzzes the list-file line splitter with trimming as the list loaders use it: any bytes, any
// chunking; checks the rules that must hold for every input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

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

  // With a limit (chosen by the second byte), the lines handed over are the unlimited lines up to
  // the first longer one, none of them longer than the limit; Overlong tells whether one was.
  if (input.empty()) return 0;
  const std::size_t limit = 1 + static_cast<unsigned char>(input[0]) % 64;
  std::vector<std::string> all, bounded;
  listfile::LineSplitter unlimited([&](std::string_view line) { return all.emplace_back(line), true; });
  listfile::LineSplitter limited([&](std::string_view line) { return bounded.emplace_back(line), true; }, limit);
  for (std::size_t i = 0; i < input.size(); i += chunk) unlimited.Feed(input.substr(i, chunk));
  for (std::size_t i = 0; i < input.size(); i += chunk) {
    if (!limited.Feed(input.substr(i, chunk))) break;
  }
  unlimited.Finish();
  limited.Finish();
  std::size_t fit = 0;
  while (fit < all.size() && all[fit].size() <= limit) ++fit;
  if (bounded.size() != fit || limited.Overlong() != (fit < all.size())) std::abort();
  for (std::size_t k = 0; k < fit; ++k)
    if (bounded[k] != all[k]) std::abort();
  return 0;
}
