// The reference in docs/ and the names the checker and the loaders know: every key of both lists
// and every command is documented, and every documented key and command is known. The checker's
// tables are compared with the loaders' behaviour, and the command tables with the interpreter's
// and the pre-flight pass's own tables (Windows-only code, read as text here). The Japanese
// reference in docs/ja/ is held to the same names, has a counterpart for every document, quotes
// every Japanese text of its counterpart unchanged, and both sets' links lead somewhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

#include "common/text.h"
#include "tests/native/lstcheck/test_support.h"
#include "launcher/list_rules.h"
#include "setup/control/setup_state.h"
#include "tools/lstcheck/encoding.h"
#include "tools/lstcheck/known_names.h"
#include "tools/lstcheck/lstcheck.h"
#include "tools/lstcheck/loader_probe.h"
#include "tools/lstcheck/messages.h"

namespace {

using Names = std::set<std::string>;
const std::filesystem::path kSource(VARNEL_SOURCE_DIR);

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

template <typename Table>
Names Upper(const Table& table) {
  Names out;
  for (std::wstring_view name : table) out.insert(lstcheck::ToUtf8(text::UpperAscii(name)));
  return out;
}

struct Documented {
  Names keys;      // first cells of tables headed "Key"
  Names commands;  // first cells of tables headed "Command"
};

// Tables whose first column is headed "Key" or "Command" ("キー", "コマンド" in docs/ja/) name one
// key or command per row, in backticks, in the row's first cell. `file` is relative to docs/.
Documented ReadReference(const std::string& file) {
  Documented doc;
  std::istringstream lines(ReadText(kSource / "docs" / file));
  const std::regex header(R"(^\|\s*(Key|Command|キー|コマンド)\s*\|.*)");
  const std::regex row(R"(^\|\s*`([^`]+)`\s*\|.*)");
  Names* current = nullptr;
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_match(line, m, header)) {
      current = m[1] == "Key" || m[1] == "キー" ? &doc.keys : &doc.commands;
    } else if (line.rfind("|", 0) != 0) {
      current = nullptr;
    } else if (current != nullptr && line.rfind("|---", 0) != 0) {
      EXPECT_TRUE(std::regex_match(line, m, row)) << file << ": a row without a name in backticks: " << line;
      if (m.empty()) continue;
      const std::string name = m[1].str();
      current->insert(lstcheck::ToUtf8(text::UpperAscii(std::wstring(name.begin(), name.end()))));
    }
  }
  return doc;
}

// The L"..." names of a table `name[] = { ... };` in a source file.
Names SourceTable(const std::string& file, const std::string& name) {
  const std::string source = ReadText(kSource / file);
  const std::size_t start = source.find(name + "[] = {");
  EXPECT_NE(start, std::string::npos) << name << " not found in " << file;
  if (start == std::string::npos) return {};
  const std::string body = source.substr(start, source.find("};", start) - start);
  Names out;
  const std::regex literal(R"re(L"([A-Za-z0-9]+)")re");
  for (std::sregex_iterator it(body.begin(), body.end(), literal), end; it != end; ++it) out.insert((*it)[1]);
  return out;
}

// Each name that one side has and the other lacks, as a failure that names the document.
void ExpectSameNames(const std::string& where, const std::string& kind, const Names& documented,
                     const Names& known) {
  for (const std::string& name : known)
    if (!documented.contains(name)) ADD_FAILURE() << where << " does not document the " << kind << " " << name;
  for (const std::string& name : documented)
    if (!known.contains(name)) ADD_FAILURE() << where << " documents " << kind << " " << name << ", which is no " << kind;
}

// The Markdown documents of a folder (not of its subfolders), by file name.
Names MarkdownFiles(const std::filesystem::path& folder) {
  Names out;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.is_regular_file() && entry.path().extension() == ".md") out.insert(entry.path().filename().string());
  return out;
}

bool IsAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Texts in double quotes ("\"" inside one is an escaped quote) that contain Japanese: the
// programs' messages and captions as the reference quotes them, or fragments of them.
Names JapaneseQuotes(const std::string& text) {
  Names out;
  const std::regex quoted(R"re("((?:[^"\\\n]|\\.)*)")re");
  for (std::sregex_iterator it(text.begin(), text.end(), quoted), end; it != end; ++it)
    if (!IsAscii((*it)[1])) out.insert((*it)[1]);
  return out;
}

// Lines outside fenced code blocks.
std::vector<std::string> ProseLines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream lines(text);
  bool fenced = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("```", 0) == 0) {
      fenced = !fenced;
      continue;
    }
    if (!fenced) out.push_back(line);
  }
  return out;
}

// The anchors a Markdown renderer gives the headings: markup and punctuation dropped, ASCII letters
// lower-cased, blanks turned into "-", a repeated heading numbered. Japanese text stays as it is;
// the full-width punctuation listed is dropped like ASCII punctuation.
Names Anchors(const std::string& text) {
  static const std::string kDropped[] = {"（", "）", "「", "」", "、", "。", "：", "・", "，", "／"};
  Names out;
  std::map<std::string, int> seen;
  for (std::string line : ProseLines(text)) {
    const std::size_t level = line.find_first_not_of('#');
    if (level == 0 || level == std::string::npos || line[level] != ' ') continue;
    line = line.substr(level + 1);
    for (const std::string& mark : kDropped)
      for (std::size_t at; (at = line.find(mark)) != std::string::npos;) line.erase(at, mark.size());
    std::string anchor;
    for (char c : line) {
      const auto u = static_cast<unsigned char>(c);
      if (u >= 0x80 || std::isalnum(u) || c == '-' || c == '_') anchor += static_cast<char>(std::tolower(u));
      else if (c == ' ') anchor += '-';
    }
    const int count = seen[anchor]++;
    out.insert(count == 0 ? anchor : anchor + "-" + std::to_string(count));
  }
  return out;
}

// The link targets of a document's prose: "](target)".
std::vector<std::string> LinkTargets(const std::string& text) {
  std::vector<std::string> out;
  const std::regex link(R"(\]\(([^)\s]+)\))");
  for (const std::string& line : ProseLines(text))
    for (std::sregex_iterator it(line.begin(), line.end(), link), end; it != end; ++it) out.push_back((*it)[1]);
  return out;
}

Names Union(Names a, const Names& b) {
  a.insert(b.begin(), b.end());
  return a;
}

// The checker's key tables are what the loaders do: each key takes effect in its own section and
// in no other; names that are no keys take no effect.
TEST(LstcheckNames, KeyTablesMatchTheLoaders) {
  using lstcheck::SetupSection;
  for (std::wstring_view key : lstcheck::kSetupKeys) {
    EXPECT_TRUE(lstcheck::IsSetupKey(SetupSection::kSetup, key)) << lstcheck::ToUtf8(key);
    EXPECT_FALSE(lstcheck::IsSetupKey(SetupSection::kPyxe, key)) << lstcheck::ToUtf8(key);
  }
  for (std::wstring_view key : lstcheck::kPyxeKeys) {
    EXPECT_TRUE(lstcheck::IsSetupKey(SetupSection::kPyxe, key)) << lstcheck::ToUtf8(key);
    EXPECT_FALSE(lstcheck::IsSetupKey(SetupSection::kSetup, key)) << lstcheck::ToUtf8(key);
  }
  for (std::wstring_view key : lstcheck::kInitKeys) EXPECT_TRUE(lstcheck::IsInitKey(key)) << lstcheck::ToUtf8(key);
  std::wstring value;
  EXPECT_TRUE(launchlist::EntryValue(std::wstring(lstcheck::kExecKey) + L"X.EXE", value));
  for (std::wstring_view notKey : {L"VERSION=", L"EXEC=", L"COPY=", L"VER ="}) {
    EXPECT_FALSE(lstcheck::IsSetupKey(SetupSection::kSetup, notKey)) << lstcheck::ToUtf8(notKey);
    EXPECT_FALSE(lstcheck::IsSetupKey(SetupSection::kPyxe, notKey)) << lstcheck::ToUtf8(notKey);
    EXPECT_FALSE(lstcheck::IsInitKey(notKey)) << lstcheck::ToUtf8(notKey);
  }
}

// The command names are those of the interpreter's and the pre-flight pass's tables; the macros
// those of the macro table ("$M" is named only when the list has a [PYXE] section).
TEST(LstcheckNames, CommandTablesMatchThePrograms) {
  EXPECT_EQ(Upper(lstcheck::kCommands), SourceTable("setup/commands/interpreter.cpp", "kCommands"));
  EXPECT_EQ(Upper(lstcheck::kChecks), SourceTable("setup/safeguards/preflight.cpp", "kChecks"));
  Names macros = {"$M"};
  for (const std::wstring& name : setup::MacroTable{}.names)
    if (!name.empty()) macros.insert(lstcheck::ToUtf8(name));
  EXPECT_EQ(Upper(lstcheck::kMacros), macros);
}

// docs/ names every known key and command, and nothing else.
TEST(LstcheckNames, ReferenceCoversEveryName) {
  const Documented setupDoc = ReadReference("stagehand-lst.md");
  EXPECT_EQ(setupDoc.keys, Union(Upper(lstcheck::kSetupKeys), Upper(lstcheck::kPyxeKeys)));
  EXPECT_EQ(setupDoc.commands, Union(Upper(lstcheck::kCommands), Upper(lstcheck::kChecks)));
  const Documented launcherDoc = ReadReference("doorman-lst.md");
  EXPECT_EQ(launcherDoc.keys, Union(Upper(lstcheck::kInitKeys), Names{"EXEC="}));
  EXPECT_EQ(launcherDoc.commands, Names{});
}

// docs/ja/ names the same keys and commands as the loaders and the interpreter know, like docs/.
TEST(LstcheckNames, JapaneseReferenceCoversEveryName) {
  const struct {
    const char* file;
    Names keys;
    Names commands;
  } cases[] = {
      {"stagehand-lst.md", Union(Upper(lstcheck::kSetupKeys), Upper(lstcheck::kPyxeKeys)),
       Union(Upper(lstcheck::kCommands), Upper(lstcheck::kChecks))},
      {"doorman-lst.md", Union(Upper(lstcheck::kInitKeys), Names{"EXEC="}), Names{}},
  };
  for (const auto& c : cases) {
    const std::string file = std::string("ja/") + c.file;
    const Documented doc = ReadReference(file);
    ExpectSameNames("docs/" + file, "key", doc.keys, c.keys);
    ExpectSameNames("docs/" + file, "command", doc.commands, c.commands);
  }
}

// Every document of docs/ has its Japanese counterpart of the same name in docs/ja/, and no
// Japanese document stands alone.
TEST(LstcheckNames, JapaneseReferenceHasEveryDocument) {
  const Names english = MarkdownFiles(kSource / "docs");
  const Names japanese = MarkdownFiles(kSource / "docs" / "ja");
  for (const std::string& file : english)
    EXPECT_TRUE(japanese.contains(file)) << "docs/ja/" << file << " is missing (docs/" << file << " has no Japanese counterpart)";
  for (const std::string& file : japanese)
    EXPECT_TRUE(english.contains(file)) << "docs/ja/" << file << " has no counterpart in docs/";
}

// The messages, captions and other Japanese texts that docs/ quotes appear unchanged in the
// Japanese counterpart, so both references quote the programs alike.
TEST(LstcheckNames, JapaneseReferenceQuotesTheSameTexts) {
  for (const std::string& file : MarkdownFiles(kSource / "docs")) {
    const std::filesystem::path japanese = kSource / "docs" / "ja" / file;
    if (!std::filesystem::exists(japanese)) continue;  // reported by JapaneseReferenceHasEveryDocument
    const std::string text = ReadText(japanese);
    for (const std::string& quote : JapaneseQuotes(ReadText(kSource / "docs" / file)))
      if (text.find(quote) == std::string::npos)
        ADD_FAILURE() << "docs/ja/" << file << " lacks the text \"" << quote << "\" of docs/" << file;
  }
}

// Every relative link of both references leads to a file of the repository, and a link to a
// heading ("file.md#anchor", "#anchor") to a heading of that document.
TEST(LstcheckNames, ReferenceLinksLeadSomewhere) {
  for (const std::filesystem::path& folder : {kSource / "docs", kSource / "docs" / "ja"}) {
    for (const std::string& file : MarkdownFiles(folder)) {
      const std::string where = std::filesystem::relative(folder / file, kSource).generic_string();
      for (const std::string& target : LinkTargets(ReadText(folder / file))) {
        if (target.find("://") != std::string::npos) continue;
        const std::size_t hash = target.find('#');
        const std::string path = target.substr(0, hash);
        const std::filesystem::path linked = path.empty() ? folder / file : (folder / path).lexically_normal();
        if (!std::filesystem::exists(linked)) {
          ADD_FAILURE() << where << " links to " << target << ", which does not exist";
          continue;
        }
        if (hash == std::string::npos) continue;
        if (linked.extension() != ".md" || !Anchors(ReadText(linked)).contains(target.substr(hash + 1)))
          ADD_FAILURE() << where << " links to " << target << ", a heading that " << linked.filename().string() << " does not have";
      }
    }
  }
}

// The finding tables of the administrators' lstcheck pages (docs/lstcheck.md, docs/ja/lstcheck.md)
// list exactly the codes the checker reports, each with the severities it is reported with.
TEST(LstcheckNames, CheckerPagesListEveryFindingCode) {
  std::map<std::string, std::set<std::string>> reported;
  for (const lstcheck::MessageEntry& m : lstcheck::AllMessages())
    reported[m.code].insert(m.severity == lstcheck::Severity::kError ? "error" : "warning");
  const std::map<std::string, std::string> words = {
      {"error", "error"}, {"warning", "warning"}, {"エラー", "error"}, {"警告", "warning"}};
  for (const std::string file : {"lstcheck.md", "ja/lstcheck.md"}) {
    std::map<std::string, std::set<std::string>> documented;
    std::istringstream lines(ReadText(kSource / "docs" / file));
    const std::regex row(R"(^\| `([a-z0-9-]+)` \| ([^|]+) \|.*)");
    const std::regex word(R"(error|warning|エラー|警告)");
    for (std::string line; std::getline(lines, line);) {
      std::smatch m;
      if (!std::regex_match(line, m, row)) continue;
      const std::string severities = m[2].str();
      for (std::sregex_iterator it(severities.begin(), severities.end(), word), end; it != end; ++it)
        documented[m[1].str()].insert(words.at(it->str()));
    }
    EXPECT_EQ(documented, reported) << "docs/" << file;
  }
}

// The release guide's lists for 5.21 (each fenced block after "<!-- lstcheck: PATH -->") put in
// place of the sample medium's lists pass the checker with the medium's files, in both languages.
TEST(LstcheckNames, ReleaseGuideListsPassTheChecker) {
  for (const std::string file : {"release-guide.md", "ja/release-guide.md"}) {
    SCOPED_TRACE(file);
    lstcheck_test::ScratchDir dir;
    std::filesystem::copy(kSource / "samples" / "medium", dir.path(), std::filesystem::copy_options::recursive);
    std::istringstream lines(ReadText(kSource / "docs" / file));
    const std::regex marker(R"(^<!-- lstcheck: (\S+) -->$)");
    int blocks = 0;
    for (std::string line; std::getline(lines, line);) {
      std::smatch m;
      if (!std::regex_match(line, m, marker)) continue;
      std::string fence, list;
      std::getline(lines, fence);
      ASSERT_EQ(fence, "```") << "no code block after " << line;
      for (std::string l; std::getline(lines, l) && l != "```";) list += l + "\n";
      EXPECT_NE(list.find("5.21"), std::string::npos) << m[1] << " is no list of the new release";
      dir.WriteList(m[1].str(), list);
      ++blocks;
    }
    EXPECT_EQ(blocks, 3) << "the guide shows Doorman.lst and both setup lists";
    lstcheck::FileOptions files;
    files.enabled = true;
    files.medium = dir.path();
    files.programFiles = false;
    lstcheck::Findings findings;
    lstcheck::CheckMedium(files, findings);
    for (const lstcheck::Finding& f : findings) ADD_FAILURE() << lstcheck::FormatText(f);
  }
}

// The prose of a line without what it quotes: "…" (with \" inside), `…`, 「…」 and ［…］ become a blank.
std::string WithoutQuotes(const std::string& line) {
  static const std::pair<std::string, std::string> kQuotes[] = {{"\"", "\""}, {"`", "`"}, {"「", "」"}, {"［", "］"}};
  std::string out;
  for (std::size_t at = 0; at < line.size();) {
    bool skipped = false;
    for (const auto& [open, close] : kQuotes) {
      if (line.compare(at, open.size(), open) != 0) continue;
      std::size_t end = at + open.size();
      while ((end = line.find(close, end)) != std::string::npos && close == "\"" && line[end - 1] == '\\') ++end;
      if (end == std::string::npos) break;
      out += ' ';
      at = end + close.size();
      skipped = true;
      break;
    }
    if (!skipped) out += line[at++];
  }
  return out;
}

// docs/ja/ says each thing with one word, the word of the programs' screens (glossary.md lists the
// words and the ones not used). Quoted texts (the programs' own, "…", 「…」, ［…］) and code keep
// whatever spelling they have.
TEST(LstcheckNames, JapaneseReferenceUsesOneTermPerConcept) {
  const struct {
    const char* word;
    const char* notFollowedBy;  // the word counts only when this does not follow it
    const char* term;
  } avoided[] = {
      {"ソースフォルダ", "", "セットアップフォルダ"}, {"フィールド", "", "項目"},
      {"空き容量", "", "空き領域"},                   {"復元", "", "展開（元に戻す）"},
      {"暗号化", "", "スクランブル"},                 {"セットアッププログラム", "", "セットアップエンジン"},
      {"展開ログ", "", "配布ログ"},                   {"サーバー", "", "サーバ"},
      {"フォルダー", "", "フォルダ"},                 {"インストーラ", "ー", "インストーラー"},
      {"ユーザ", "ー", "ユーザー"},                   {"コンピュータ", "ー", "コンピューター"},
      {"端末", "", "パソコン"},
      {"自己解凍書庫", "", "退避書庫"},               {"リストチェッカー", "", "lstcheck"},
      {"提案", "", "画面に表示される（既定の）"},     {"メッセージを 1 つ表示", "", "メッセージを表示"},
      {"ビット版", "", "ビットの Windows"},            {"エラーボックス", "", "エラーのメッセージボックス"},
  };
  const auto says = [](const std::string& prose, const auto& a) {
    const std::string word = a.word, next = a.notFollowedBy;
    for (std::size_t at = prose.find(word); at != std::string::npos; at = prose.find(word, at + 1))
      if (next.empty() || prose.compare(at + word.size(), next.size(), next) != 0) return true;
    return false;
  };
  // "ボックス" alone is the message box, which the guide names in full.
  const auto saysBox = [](const std::string& prose) {
    const std::string box = "ボックス";
    for (std::size_t at = prose.find(box); at != std::string::npos; at = prose.find(box, at + 1)) {
      bool named = false;
      for (const std::string before : {"メッセージ", "チェック", "コンボ", "リスト"})
        named = named || (at >= before.size() && prose.compare(at - before.size(), before.size(), before) == 0);
      if (!named) return true;
    }
    return false;
  };
  for (const std::string& file : MarkdownFiles(kSource / "docs" / "ja")) {
    // glossary.md names the words not used.
    if (file == "glossary.md") continue;
    // Each line, and each line joined with the next (a word broken at the line end).
    std::string previous;
    for (const std::string& line : ProseLines(ReadText(kSource / "docs" / "ja" / file))) {
      const std::string prose = WithoutQuotes(line);
      const std::string joined = previous + prose.substr(std::min(prose.find_first_not_of(' '), prose.size()));
      for (const auto& a : avoided)
        if (says(prose, a) || (!says(previous, a) && says(joined, a)))
          ADD_FAILURE() << "docs/ja/" << file << " says " << a.word << " where the guide says " << a.term << ": " << line;
      if (saysBox(prose))
        ADD_FAILURE() << "docs/ja/" << file << " says ボックス where the guide says メッセージボックス: " << line;
      previous = prose;
    }
  }
}

// The texts of ours that administrators read beside the guide (the launcher's usage and deploy
// log, lstcheck's findings) use the guide's words: the deploy log is 配布ログ, the checker lstcheck,
// a setup entry the launcher runs a ステップ (手順 is the guide's own word for its procedures).
TEST(LstcheckNames, ProgramTextsUseTheGuidesWords) {
  for (const char* folder : {"launcher", "tools/lstcheck", "common"}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kSource / folder)) {
      if (entry.path().extension() != ".cpp" && entry.path().extension() != ".h") continue;
      const std::string source = ReadText(entry.path());
      for (const char* word : {"実行記録", "リストチェッカー", "手順"})
        if (source.find(word) != std::string::npos)
          ADD_FAILURE() << entry.path().string() << " says " << word << " (glossary.md: 配布ログ, lstcheck, ステップ)";
    }
  }
}

// Headings follow the quoting rule of the prose (glossary.md): a message of the programs stands
// in "…", and 「…」 is kept for the names of screen items. A heading's 「…」 that quotes a message
// listed in messages.md breaks it.
TEST(LstcheckNames, JapaneseHeadingsQuoteMessagesAsTheProse) {
  const std::string messages = ReadText(kSource / "docs" / "ja" / "messages.md");
  const std::string open = "「", close = "」";
  for (const std::string& file : MarkdownFiles(kSource / "docs" / "ja")) {
    std::istringstream in(ReadText(kSource / "docs" / "ja" / file));
    bool fenced = false;
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with("```")) fenced = !fenced;
      if (fenced || !line.starts_with("#")) continue;
      for (std::size_t at = line.find(open); at != std::string::npos; at = line.find(open, at + 1)) {
        const std::size_t end = line.find(close, at);
        if (end == std::string::npos) break;
        const std::string quoted = line.substr(at + open.size(), end - at - open.size());
        if (messages.find("| \"" + quoted + "\"") != std::string::npos)
          ADD_FAILURE() << "docs/ja/" << file << ": a program's message in 「」 in a heading (write \"…\"): " << line;
      }
    }
  }
}

// The text of every wide string literal of the programs' sources (adjacent literals joined), and
// the lines of the sample medium's lists, which give the titles and texts that messages embed.
std::string ProgramTexts() {
  std::string out;
  const std::regex literal(R"re(L"((?:[^"\\\n]|\\.)*)"(?:\s*L"((?:[^"\\\n]|\\.)*)")*)re");
  const std::regex piece(R"re(L"((?:[^"\\\n]|\\.)*)")re");
  for (const char* folder : {"setup", "launcher", "archiver", "common", "winui", "tools/sweeper2"}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kSource / folder)) {
      if (entry.path().extension() != ".cpp" && entry.path().extension() != ".h") continue;
      const std::string source = ReadText(entry.path());
      for (std::sregex_iterator it(source.begin(), source.end(), literal), end; it != end; ++it) {
        const std::string whole = it->str();
        for (std::sregex_iterator p(whole.begin(), whole.end(), piece), pend; p != pend; ++p) {
          const std::string text = (*p)[1];
          for (std::size_t k = 0; k < text.size(); ++k) out += text[k] == '\\' && k + 1 < text.size() ? text[++k] : text[k];
        }
        out += '\n';
      }
    }
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kSource / "samples" / "medium"))
    if (entry.path().extension() == ".lst")
      out += lstcheck::ToUtf8(lstcheck::DecodeCp932(ReadText(entry.path()), nullptr)) + "\n";
  return out;
}

// The messages that the Japanese pages quote are the programs' own: each run of Japanese text of
// a quote ("…"; <…> stands for a value) is found in the programs' string literals or in the
// sample medium's lists (for the titles and texts a message embeds).
TEST(LstcheckNames, JapaneseMessagesAreTheProgramsTexts) {
  const std::string programs = ProgramTexts();
  for (const char* file : {"messages.md", "backup-and-restore.md", "results-and-files.md", "stagehand-lst.md",
                           "troubleshooting.md", "faq.md", "lstcheck.md", "cautions.md", "glossary.md", "release-guide.md",
                           "deployment.md", "doorman-lst.md", "remover.md"}) {
    for (const std::string& quoted : JapaneseQuotes(ReadText(kSource / "docs" / "ja" / file))) {
      // Runs of two or more characters outside ASCII; a value "<…>" and an elision "…" break them.
      const std::string quote = std::regex_replace(std::regex_replace(quoted, std::regex("<[^>]*>"), " "),
                                                   std::regex("…"), " ");
      std::string run;
      int characters = 0;
      const auto check = [&] {
        if (characters >= 2 && programs.find(run) == std::string::npos)
          ADD_FAILURE() << "docs/ja/" << file << " quotes \"" << quoted << "\": \"" << run << "\" is no text of the programs";
        run.clear();
        characters = 0;
      };
      for (std::size_t k = 0; k < quote.size();) {
        const auto c = static_cast<unsigned char>(quote[k]);
        if (c < 0x80) {
          check();
          ++k;
          continue;
        }
        const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        run += quote.substr(k, length);
        ++characters;
        k += length;
      }
      check();
    }
  }
}

// Every option the checker's usage names (in either language) has its row in the options tables
// of both lstcheck pages.
TEST(LstcheckNames, CheckerPagesDocumentEveryOption) {
  Names options;
  const std::regex option("--[a-z-]+");
  for (const lstcheck::Lang lang : {lstcheck::Lang::kEn, lstcheck::Lang::kJa}) {
    const std::string usage(lstcheck::UsageText(lang));
    for (std::sregex_iterator it(usage.begin(), usage.end(), option), end; it != end; ++it) options.insert(it->str());
  }
  EXPECT_TRUE(options.contains("--settings"));
  for (const std::string file : {"lstcheck.md", "ja/lstcheck.md"}) {
    const std::string text = ReadText(kSource / "docs" / file);
    for (const std::string& o : options)
      if (text.find("| `" + o) == std::string::npos)
        ADD_FAILURE() << "docs/" << file << " has no row for the option " << o;
  }
}

}  // namespace
