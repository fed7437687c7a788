#include "setup/control/version_record.h"

#include <windows.h>

#include <optional>
#include <vector>

#include "common/held_folder.h"
#include "common/text.h"

namespace versionrecord {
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

std::optional<std::string> ReadAll(HANDLE h) {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(h, buffer, sizeof buffer, &got, nullptr)) return std::nullopt;
    if (got == 0) return bytes;
    bytes.append(buffer, got);
  }
}

}  // namespace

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

std::wstring ReadVersionRecord(const std::wstring& installFolder, const std::wstring& section, const std::wstring& key) {
  std::wstring folderPath, name;
  if (!heldfolder::SplitPath(installFolder + L"Version.dat", folderPath, name)) return {};
  const std::optional<treedelete::Opened> folder = heldfolder::OpenFolder(folderPath, {});
  if (!folder) return {};
  const treedelete::Handle file = heldfolder::OpenFileIn(*folder, name, heldfolder::FileMode::Read);
  if (!file) return {};
  const std::optional<std::string> text = ReadAll(file.get());
  if (!text) return {};
  return text::FromAnsi(ValueOf(*text, text::ToAnsi(section), text::ToAnsi(key)));
}

bool WriteVersionRecord(const std::wstring& installFolder, const std::wstring& section, const std::wstring& ver,
                        const std::wstring& date) {
  // The install folder is a plain prefix: "C:\\APP\\pre" puts the record into C:\\APP.
  std::wstring folderPath, name;
  if (!heldfolder::SplitPath(installFolder + L"Version.dat", folderPath, name)) return false;
  const std::optional<treedelete::Opened> folder = heldfolder::OpenFolder(folderPath, {});
  if (!folder) return false;
  // Read first (created empty when missing): a file that is a link, has a second name or belongs
  // to a standard user is refused before anything is emptied.
  treedelete::Handle file = heldfolder::OpenFileIn(*folder, name, heldfolder::FileMode::Append);
  if (!file || !heldfolder::HasTrustedOwner(file.get())) return false;
  file.Close();
  file = heldfolder::OpenFileIn(*folder, name, heldfolder::FileMode::Read);
  if (!file) return false;
  const std::optional<std::string> old = ReadAll(file.get());
  file.Close();
  if (!old) return false;
  const std::string sectionA = text::ToAnsi(section);
  const std::string updated =
      WithValue(WithValue(*old, sectionA, "ver", text::ToAnsi(ver)), sectionA, "date", text::ToAnsi(date));
  file = heldfolder::OpenFileIn(*folder, name, heldfolder::FileMode::Replace);
  if (!file) return false;
  DWORD written = 0;
  if (WriteFile(file.get(), updated.data(), static_cast<DWORD>(updated.size()), &written, nullptr) &&
      written == updated.size()) {
    return true;
  }
  // Half written: the old text back, as far as the disk lets us.
  SetFilePointer(file.get(), 0, nullptr, FILE_BEGIN);
  SetEndOfFile(file.get());
  WriteFile(file.get(), old->data(), static_cast<DWORD>(old->size()), &written, nullptr);
  return false;
}

}  // namespace versionrecord
