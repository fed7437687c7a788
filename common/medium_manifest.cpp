#include "common/medium_manifest.h"

#include <algorithm>

namespace manifest {
namespace {

bool IsLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool IsUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    std::uint32_t cp = 0;
    if (b < 0x80) {
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      n = 1;
      cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      n = 2;
      cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      n = 3;
      cp = b & 0x07;
    } else {
      return false;
    }
    if (i + n >= s.size()) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    static constexpr std::uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

std::optional<std::uint64_t> Decimal(std::string_view s) {
  if (s.empty() || s.size() > 19 || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

std::optional<Entry> ParseLine(std::string_view line) {
  if (line.size() < 64 + 1 + 1 + 1 + 1 || line[64] != ' ') return std::nullopt;
  Entry e;
  e.hash = std::string(line.substr(0, 64));
  if (!std::all_of(e.hash.begin(), e.hash.end(), IsLowerHex)) return std::nullopt;
  const std::string_view rest = line.substr(65);
  const std::size_t blank = rest.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  const auto size = Decimal(rest.substr(0, blank));
  if (!size) return std::nullopt;
  e.size = *size;
  e.path = std::string(rest.substr(blank + 1));
  if (!IsPlainRelativePath(e.path)) return std::nullopt;
  return e;
}

}  // namespace

bool IsPlainRelativePath(std::string_view path) {
  if (path.empty() || path.size() > kMaxPathBytes || !IsUtf8(path)) return false;
  for (char c : path) {
    const auto u = static_cast<unsigned char>(c);
    // ':' would name a drive or a stream; the others no file name holds.
    if (u < 0x20 || u == 0x7F || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
        c == '>' || c == '|')
      return false;
  }
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = path.find('\\', start);
    const std::string_view part = path.substr(start, end == std::string_view::npos ? path.npos : end - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

std::optional<std::vector<Entry>> Parse(std::string_view text) {
  if (text.size() > kMaxBytes) return std::nullopt;
  std::vector<Entry> entries;
  bool header = true;
  while (!text.empty()) {
    const std::size_t end = text.find("\r\n");
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 2);
    if (header) {
      if (line != kHeader) return std::nullopt;
      header = false;
      continue;
    }
    auto entry = ParseLine(line);
    if (!entry) return std::nullopt;
    entries.push_back(std::move(*entry));
  }
  if (header) return std::nullopt;
  // A file named twice (also in other letter case, which names the same file on Windows) has no
  // one size and hash to be judged by: such a text is no manifest.
  std::vector<std::string> folded;
  folded.reserve(entries.size());
  for (const Entry& e : entries) {
    std::string f = e.path;
    for (char& c : f) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    folded.push_back(std::move(f));
  }
  std::sort(folded.begin(), folded.end());
  if (std::adjacent_find(folded.begin(), folded.end()) != folded.end()) return std::nullopt;
  return entries;
}

std::string Format(std::vector<Entry> entries) {
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.path < b.path; });
  std::string text = std::string(kHeader) + "\r\n";
  for (const Entry& e : entries) text += e.hash + " " + std::to_string(e.size) + " " + e.path + "\r\n";
  return text;
}

}  // namespace manifest
