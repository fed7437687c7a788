#include "unlha_command.h"

#include <vector>

namespace unlha {
namespace {

struct Token {
  std::string text;
  bool quoted = false;      // held a quoted part: a whole path, never joined with its neighbours
  bool leadQuoted = false;  // began with a quote: a path even when its text begins with '-'
};

// Blanks separate tokens; double quotes only group (they are dropped) and backslashes are plain
// characters, so -w"C:\Temp\" is -wC:\Temp\ and not an escaped quote.
std::vector<Token> Tokenize(const std::string& line) {
  std::vector<Token> tokens;
  Token current;
  bool inToken = false, inQuotes = false;
  for (char c : line) {
    if (c == '"') {
      if (!inToken) current.leadQuoted = true;
      inQuotes = !inQuotes;
      inToken = true;
      current.quoted = true;
    } else if ((c == ' ' || c == '\t') && !inQuotes) {
      if (inToken) tokens.push_back(current);
      current = Token{};
      inToken = false;
    } else {
      current.text.push_back(c);
      inToken = true;
    }
  }
  if (inToken) tokens.push_back(current);
  return tokens;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return i == a.size() && !b[i];
}

bool EndsWithNoCase(const std::string& text, const char* suffix) {
  std::string tail(suffix);
  return text.size() >= tail.size() && EqualsNoCase(text.substr(text.size() - tail.size()), suffix);
}

// Joins tokens [from, to) with single blanks.
std::string Join(const std::vector<Token>& tokens, std::size_t from, std::size_t to) {
  std::string text;
  for (std::size_t i = from; i < to; ++i) {
    if (i > from) text.push_back(' ');
    text += tokens[i].text;
  }
  return text;
}

// A path may come quoted or not. A quoted token is one whole part. Unquoted paths with blanks
// (older callers) arrive as several tokens, told apart by their ends: the archive is the shortest
// run of tokens ending in ".LZH", a folder the shortest run ending in '\' (the caller's folders
// always end with one), and the entry is everything after the folder; such a run never takes in
// a quoted token. Runs of several blanks inside an unquoted path come back as one blank.
std::size_t EndOfPart(const std::vector<Token>& tokens, std::size_t from, const char* suffix) {
  if (from < tokens.size() && tokens[from].quoted) return from + 1;
  for (std::size_t i = from; i < tokens.size() && !tokens[i].quoted; ++i)
    if (EndsWithNoCase(tokens[i].text, suffix)) return i + 1;
  return from + 1;  // no such end: one token
}

// The last part (entry or destination): one quoted token, or unquoted tokens joined.
bool IsWholePart(const std::vector<Token>& tokens, std::size_t from) {
  if (from >= tokens.size()) return false;
  if (tokens.size() - from == 1) return true;
  for (std::size_t i = from; i < tokens.size(); ++i)
    if (tokens[i].quoted) return false;  // a quoted path with more after it: surplus parts
  return true;
}

}  // namespace

std::optional<Command> ParseCommand(const std::string& line) {
  std::vector<Token> tokens = Tokenize(line);
  if (tokens.empty()) return std::nullopt;
  Command command;
  if (EqualsNoCase(tokens[0].text, "a")) {
    command.kind = Command::Kind::kAdd;
  } else if (EqualsNoCase(tokens[0].text, "s")) {
    command.kind = Command::Kind::kMakeSfx;
  } else {
    return std::nullopt;
  }
  // Switches the backup sends: -a1 (any attributes, kept), -x1 (paths kept), -gw2 (GUI
  // self-extractor), -w (work folder). They describe what we always do; any other is refused.
  std::vector<Token> rest;
  bool haveWork = false;
  for (std::size_t i = 1; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    // A switch begins with an unquoted '-'; "-west\" in quotes is a path. The value of -w may be
    // quoted after the letter: -w"C:\Temp dir".
    if (!t.leadQuoted && t.text.size() >= 2 && t.text[0] == '-') {
      if (t.text.size() > 2 && Lower(t.text[1]) == 'w') {
        // A second -w is most likely an unquoted path such as D:\Sales -west\: refused.
        if (haveWork) return std::nullopt;
        haveWork = true;
        command.workFolder = t.text.substr(2);
      } else if (!(command.kind == Command::Kind::kAdd && EqualsNoCase(t.text, "-a1")) &&
                 !(command.kind == Command::Kind::kMakeSfx && (EqualsNoCase(t.text, "-x1") || EqualsNoCase(t.text, "-gw2")))) {
        return std::nullopt;
      }
      continue;
    }
    rest.push_back(t);
  }

  std::size_t archiveEnd = EndOfPart(rest, 0, ".lzh");
  if (archiveEnd >= rest.size()) return std::nullopt;
  command.archive = Join(rest, 0, archiveEnd);
  if (command.kind == Command::Kind::kMakeSfx) {
    if (!IsWholePart(rest, archiveEnd)) return std::nullopt;
    command.folder = Join(rest, archiveEnd, rest.size());
    return command;
  }
  std::size_t folderEnd = EndOfPart(rest, archiveEnd, "\\");
  if (folderEnd >= rest.size() || !IsWholePart(rest, folderEnd)) return std::nullopt;
  command.folder = Join(rest, archiveEnd, folderEnd);
  command.entry = Join(rest, folderEnd, rest.size());
  return command;
}

}  // namespace unlha
