// The self-extractor's judgement of the path components of an entry: the folder field (0xFF
// between components) and the name, converted from CP932 as the system converts them (an invalid
// byte refuses the entry). Rules checked for any bytes:
// - the product's check agrees with a plain reading of the rule (forbidden characters, ".", "..",
//   trailing dots or blanks, device names with or without an extension);
// - an entry whose components all pass, joined below a target folder and resolved as Windows
//   resolves "." and "..", stays below the target with exactly those components.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archiver/core/lzh_header.h"
#include "archiver/core/lzh_names.h"
#include "cp932.h"
#include "fuzz_check.h"

namespace {

bool PlainRule(const std::wstring& c) {
  if (c.empty() || c == L"." || c == L"..") return false;
  for (wchar_t ch : c)
    if (ch < 0x20 || std::wstring(L"\\/:*?\"<>|").find(ch) != std::wstring::npos) return false;
  if (c.back() == L'.' || c.back() == L' ') return false;
  std::wstring stem = c.substr(0, c.find(L'.'));
  for (wchar_t& ch : stem)
    if (ch >= L'a' && ch <= L'z') ch = static_cast<wchar_t>(ch - L'a' + L'A');
  for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"})
    if (stem == device) return false;
  for (const wchar_t* prefix : {L"COM", L"LPT"})
    if (stem.size() == 4 && stem.compare(0, 3, prefix) == 0 && stem[3] >= L'0' && stem[3] <= L'9') return false;
  return true;
}

// Windows' resolution of a joined path: separators split, "." stays, ".." climbs.
std::vector<std::wstring> Resolve(const std::wstring& path) {
  std::vector<std::wstring> parts;
  std::wstring part;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == L'\\' || path[i] == L'/') {
      if (part == L"..") {
        if (!parts.empty()) parts.pop_back();
      } else if (!part.empty() && part != L".") {
        parts.push_back(part);
      }
      part.clear();
    } else {
      part += path[i];
    }
  }
  return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte splits the rest into the folder field and the name.
  const std::size_t folderSize = data[0] % size;  // at most size - 1, what follows the first byte
  lzh::HeaderInfo info{};
  info.directory = folderSize > 0 ? data + 1 : nullptr;
  info.directorySize = folderSize;
  info.name = data + 1 + folderSize;
  info.nameSize = size - 1 - folderSize;

  std::vector<std::wstring> components;
  bool allSafe = true;
  lzh::ForEachPathComponent(info, [&](const std::uint8_t* bytes, std::size_t n) {
    bool valid = true;
    const std::wstring text = fuzzcp::FromCp932(std::string_view(reinterpret_cast<const char*>(bytes), n), &valid);
    const bool safe = valid && lzh::IsSafeComponent(text.data(), text.size());
    if (valid) FUZZ_REQUIRE(lzh::IsSafeComponent(text.data(), text.size()) == PlainRule(text));
    allSafe = allSafe && safe;
    components.push_back(text);
    return true;
  });
  if (!allSafe || components.empty()) return 0;

  const std::wstring target = L"T:\\restore";
  std::wstring joined = target;
  for (const std::wstring& c : components) joined += L"\\" + c;
  std::vector<std::wstring> expected = Resolve(target);
  expected.insert(expected.end(), components.begin(), components.end());
  FUZZ_REQUIRE(Resolve(joined) == expected);
  return 0;
}
