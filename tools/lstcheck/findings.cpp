#include "tools/lstcheck/findings.h"

#include <cstdio>

#include "tools/lstcheck/encoding.h"

namespace lstcheck {
namespace {

// A JSON string of UTF-8 text: quotes, backslashes and control characters escaped.
std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

}  // namespace

std::string FormatText(const Finding& f, Lang lang) {
  return f.file + ":" + std::to_string(f.line) + ": " + SeverityWord(f.severity, lang) + ": " +
         ToUtf8(lang == Lang::kJa ? f.messageJa : f.message) + " [" + f.code + "]";
}

std::string FormatJson(const Finding& f) {
  return "{\"file\":" + JsonString(f.file) + ",\"line\":" + std::to_string(f.line) +
         ",\"severity\":" + JsonString(SeverityWord(f.severity, Lang::kEn)) + ",\"code\":" + JsonString(f.code) +
         ",\"message\":" + JsonString(ToUtf8(f.message)) +
         ",\"message_ja\":" + JsonString(ToUtf8(f.messageJa)) + "}";
}

int ExitCodeOf(const Findings& findings) {
  int code = 0;
  for (const Finding& f : findings) code = f.severity == Severity::kError ? 2 : (code == 2 ? 2 : 1);
  return code;
}

}  // namespace lstcheck
