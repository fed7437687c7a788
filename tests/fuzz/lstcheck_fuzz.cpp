// The list checker on any list bytes, against a small medium folder made at start-up. Rules
// checked:
// - the checker's lines are the programs' lines (same count and text, numbered from 1);
// - every finding names a line of the file (or 0, or the line of a Ctrl+Z after the last one),
//   has a code, and prints as one text line (English and Japanese) and as one well-formed JSON
//   object, in UTF-8;
// - the exit code follows the severities;
// - a list path without ".." parts never finds a file outside the folder it is looked up in,
//   and every setup list the launcher list leads to lies on the medium.
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/list_reader.h"
#include "fuzz_check.h"
#include "list_file.h"
#include "tools/lstcheck/encoding.h"
#include "tools/lstcheck/findings.h"
#include "tools/lstcheck/list_checks.h"
#include "tools/lstcheck/list_lines.h"
#include "tools/lstcheck/medium_files.h"

namespace fs = std::filesystem;

namespace {

fs::path g_root;    // holds the medium and a file beside it
fs::path g_medium;  // g_root/medium

void Touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x\r\n";
}

bool ValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = s[i];
    const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    i += n;
  }
  return true;
}

// A JSON string at s[i]; moves i past it.
bool JsonString(std::string_view s, std::size_t& i) {
  if (i >= s.size() || s[i] != '"') return false;
  for (++i; i < s.size(); ++i) {
    const unsigned char c = s[i];
    if (c == '"') return ++i, true;
    if (c < 0x20) return false;
    if (c == '\\') {
      if (++i >= s.size()) return false;
      if (s[i] == 'u') {
        if (i + 4 >= s.size()) return false;
        for (int k = 1; k <= 4; ++k)
          if (!std::isxdigit(static_cast<unsigned char>(s[i + k]))) return false;
        i += 4;
      } else if (std::string_view("\"\\/bfnrt").find(s[i]) == std::string_view::npos) {
        return false;
      }
    }
  }
  return false;
}

// One flat object of string and integer members, as the checker writes a finding.
bool JsonObject(std::string_view s) {
  std::size_t i = 0;
  if (s.empty() || s[i++] != '{') return false;
  for (;;) {
    if (!JsonString(s, i) || i >= s.size() || s[i++] != ':') return false;
    if (i < s.size() && s[i] == '"') {
      if (!JsonString(s, i)) return false;
    } else {
      const std::size_t start = i;
      if (i < s.size() && s[i] == '-') ++i;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
      if (i == start) return false;
    }
    if (i >= s.size()) return false;
    if (s[i] == '}') return i + 1 == s.size();
    if (s[i++] != ',') return false;
  }
}

// The lines as the splitter hands them over, before any cut.
std::vector<std::string> UncutLines(std::string_view bytes) {
  std::vector<std::string> lines;
  listfile::LineSplitter splitter([&](std::string_view line) { return lines.emplace_back(line), true; },
                                  listfile::kMaxLineBytes);
  splitter.Feed(bytes);
  splitter.Finish();
  return lines;
}

bool Inside(const fs::path& path, const fs::path& folder) {
  const fs::path p = path.lexically_normal();
  const fs::path f = folder.lexically_normal();
  auto a = p.begin(), b = f.begin();
  for (; b != f.end(); ++a, ++b) {
    if (b->empty()) continue;  // the trailing separator of a folder
    if (a == p.end() || *a != *b) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/lstcheck_fuzz_XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  g_root = pattern;
  g_medium = g_root / "medium";
  Touch(g_medium / "Doorman.lst");
  Touch(g_medium / "SETUP" / "Stagehand.lst");
  Touch(g_medium / "SETUP" / "README.TXT");
  Touch(g_medium / "SETUP" / "DATA" / "CODES.DAT");
  Touch(g_medium / "SETUP" / "PYXE" / "VARNEL.PRJ");
  Touch(g_medium / "PREF" / "Stagehand.lst");
  Touch(g_root / "OUTSIDE.TXT");
  Touch(g_root / "SETUP" / "Stagehand.lst");
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(g_root, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool launcherList = data[0] & 1;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  // The checker judges the lines the programs read: same count and, where the bytes are CP932,
  // the same text (cut at a NUL as the programs cut it).
  const lstcheck::ListFile file = lstcheck::SplitListFile(bytes);
  const fuzzlist::ListLines program = fuzzlist::ReadListLines(bytes, bytes.size() + 1);
  FUZZ_REQUIRE(file.lines.size() == program.lines.size());
  FUZZ_REQUIRE((file.overlongLine != 0) == program.overlong);
  const std::vector<std::string> uncut = UncutLines(bytes);
  for (std::size_t i = 0; i < file.lines.size(); ++i) {
    FUZZ_REQUIRE(file.lines[i].number == static_cast<int>(i) + 1);
    if (file.lines[i].validCp932) FUZZ_REQUIRE(file.lines[i].raw == program.lines[i]);
    FUZZ_REQUIRE(file.lines[i].cutAtNul == (program.raw[i].size() < uncut[i].size()));
  }

  lstcheck::FileOptions options;
  // Each medium look-up lists folders; long lists are checked without the medium to keep runs fast.
  options.enabled = (data[0] & 2) != 0 && file.lines.size() <= 64;
  options.medium = g_medium;
  options.programFiles = (data[0] & 4) != 0;
  lstcheck::Findings findings;
  lstcheck::Reporter report("list", findings);
  std::vector<fs::path> setupLists;
  if (launcherList) {
    lstcheck::CheckLauncherList(file, options, report, &setupLists);
  } else {
    lstcheck::CheckSetupList(file, g_medium / "SETUP", options, report);
  }
  for (const fs::path& list : setupLists) FUZZ_REQUIRE(Inside(list, g_medium));

  bool error = false;
  for (const lstcheck::Finding& f : findings) {
    FUZZ_REQUIRE(f.line >= 0 && static_cast<std::size_t>(f.line) <= file.lines.size() + 1);
    FUZZ_REQUIRE(!f.code.empty());
    for (const lstcheck::Lang lang : {lstcheck::Lang::kEn, lstcheck::Lang::kJa}) {
      const std::string text = lstcheck::FormatText(f, lang);
      FUZZ_REQUIRE(text.find_first_of("\r\n") == std::string::npos);
      FUZZ_REQUIRE(ValidUtf8(text));
    }
    const std::string json = lstcheck::FormatJson(f);
    FUZZ_REQUIRE(ValidUtf8(json) && JsonObject(json));
    error = error || f.severity == lstcheck::Severity::kError;
  }
  FUZZ_REQUIRE(lstcheck::ExitCodeOf(findings) == (findings.empty() ? 0 : error ? 2 : 1));

  // Paths as lists write them: each line, and each part after "=" or ",", looked up below the
  // setup folder.
  std::size_t looked = 0;
  for (const lstcheck::ListLine& line : file.lines) {
    if (++looked > 40) break;  // each look-up lists folders: a few dozen lines show the rule
    std::vector<std::wstring_view> parts{line.raw};
    const std::wstring_view raw(line.raw);
    for (std::size_t at = raw.find_first_of(L"=,"); at != std::wstring_view::npos; at = raw.find_first_of(L"=,", at + 1))
      parts.push_back(raw.substr(at + 1, raw.find(L',', at + 1) - at - 1));
    for (std::wstring_view part : parts) {
      const auto found = lstcheck::FindOnMedium(g_medium / "SETUP", part);
      if (!found) continue;
      FUZZ_REQUIRE(fs::exists(*found));
      bool climbs = false;
      for (std::size_t s = 0; s <= part.size();) {
        std::size_t e = part.find_first_of(L"\\/", s);
        if (e == std::wstring_view::npos) e = part.size();
        climbs = climbs || part.substr(s, e - s) == L"..";
        s = e + 1;
      }
      if (!climbs) FUZZ_REQUIRE(Inside(*found, g_medium / "SETUP"));
    }
  }
  return 0;
}
