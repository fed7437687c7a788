// The medium manifest's parser on any bytes. Rules checked:
// - an accepted text has only entries with 64 lowercase hex digits and a plain relative path (no
//   empty, "." or ".." part, no drive, no forward slash, valid UTF-8), so the remover never opens
//   anything above the medium's folder by a manifest's word;
// - written again, the entries read back the same (sorted by path).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/medium_manifest.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto entries = manifest::Parse(text);
  if (!entries) return 0;
  for (const auto& e : *entries) {
    FUZZ_REQUIRE(e.hash.size() == 64);
    FUZZ_REQUIRE(std::all_of(e.hash.begin(), e.hash.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }));
    FUZZ_REQUIRE(manifest::IsPlainRelativePath(e.path));
    FUZZ_REQUIRE(e.path.front() != '\\' && e.path.back() != '\\');
    FUZZ_REQUIRE(e.path.find("\\..\\") == std::string::npos && e.path.rfind("..\\", 0) != 0 && e.path != "..");
    FUZZ_REQUIRE(e.path.find(':') == std::string::npos && e.path.find('/') == std::string::npos);
  }
  auto sorted = *entries;
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  const auto again = manifest::Parse(manifest::Format(*entries));
  FUZZ_REQUIRE(again.has_value());
  FUZZ_REQUIRE(again->size() == sorted.size());
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    FUZZ_REQUIRE((*again)[i].path == sorted[i].path);
    FUZZ_REQUIRE((*again)[i].hash == sorted[i].hash && (*again)[i].size == sorted[i].size);
  }
  return 0;
}
