#include "common/profile_text.h"

#include <optional>

namespace profile {

namespace {

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto up = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
    if (up(a[i]) != up(b[i])) return false;
  }
  return true;
}

}  // namespace


std::size_t ValueLength(std::size_t n, std::size_t capacity) { return n < capacity ? n : capacity - 1; }

bool KeyListComplete(std::size_t n, std::size_t size, std::size_t maxSize, std::size_t& keep) {
  // The call answers size - 2 when it had to cut the list.
  if (n + 2 < size || size >= maxSize) {
    keep = n < size ? n : size - 1;
    return true;
  }
  return false;
}

std::vector<std::wstring> SplitKeyList(std::wstring_view list) {
  std::vector<std::wstring> names;
  for (std::size_t start = 0; start < list.size();) {
    std::size_t end = list.find(L'\0', start);
    if (end == std::wstring_view::npos) end = list.size();
    names.emplace_back(list.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

std::string WithValue(std::string_view text, std::string_view section, std::string_view key, std::string_view value) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  std::string entry(key);
  entry.append("=").append(value);
  bool inSection = false;
  std::optional<std::size_t> lastEntry;
  bool done = false;
  for (std::size_t i = 0; i < lines.size() && !done; ++i) {
    const std::string_view t = Trimmed(lines[i]);
    if (!t.empty() && t.front() == '[') {
      if (inSection) break;
      const std::size_t close = t.find(']');
      inSection = close != std::string_view::npos && SameName(Trimmed(t.substr(1, close - 1)), section);
      if (inSection) lastEntry = i;
      continue;
    }
    if (!inSection || t.empty() || t.front() == ';') continue;
    lastEntry = i;
    const std::size_t eq = t.find('=');
    if (eq != std::string_view::npos && SameName(Trimmed(t.substr(0, eq)), key)) {
      lines[i] = entry;
      done = true;
    }
  }
  if (!done) {
    if (lastEntry) {
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*lastEntry + 1), entry);
    } else {
      while (!lines.empty() && Trimmed(lines.back()).empty()) lines.pop_back();
      std::string header("[");
      header.append(section).append("]");
      lines.push_back(header);
      lines.push_back(entry);
    }
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::string out;
  for (const std::string& line : lines) out.append(line).append("\r\n");
  return out;
}

std::string ValueOf(std::string_view text, std::string_view section, std::string_view key) {
  bool inSection = false;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view t = Trimmed(text.substr(start, end - start));
    start = end + 1;
    if (!t.empty() && t.front() == '[') {
      const std::size_t close = t.find(']');
      inSection = close != std::string_view::npos && SameName(Trimmed(t.substr(1, close - 1)), section);
      continue;
    }
    const std::size_t eq = t.find('=');
    if (!inSection || eq == std::string_view::npos || !SameName(Trimmed(t.substr(0, eq)), key)) continue;
    std::string_view value = Trimmed(t.substr(eq + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    return std::string(value.substr(0, 511));
  }
  return {};
}

}  // namespace profile
