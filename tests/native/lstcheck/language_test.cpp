// The checker in English and Japanese: every message exists in both, the README names exactly the
// codes the checker reports, and the language follows --lang or else the user's locale.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

#include "tests/native/lstcheck/test_support.h"
#include "tools/lstcheck/encoding.h"
#include "tools/lstcheck/lstcheck.h"
#include "tools/lstcheck/messages.h"

namespace {

using lstcheck::Lang;

// The numbered places of a message, each as often as it occurs.
std::multiset<std::wstring> Places(std::wstring_view text) {
  std::multiset<std::wstring> out;
  const std::wstring s(text);
  const std::wregex place(LR"(\{[0-9]\})");
  for (std::wsregex_iterator it(s.begin(), s.end(), place), end; it != end; ++it) out.insert(it->str());
  return out;
}

// Kana or kanji: text a Japanese reader reads, not an English text left in place.
bool HasJapanese(std::wstring_view text) {
  for (wchar_t c : text)
    if ((c >= 0x3040 && c <= 0x30FF) || (c >= 0x4E00 && c <= 0x9FFF)) return true;
  return false;
}

// Every message the checker can report has a text in both languages, the Japanese one in Japanese,
// both with the same places for the list's text; a message added without its Japanese fails here.
TEST(LstcheckMessages, EveryMessageHasBothLanguages) {
  const std::regex codeShape("[a-z0-9]+(-[a-z0-9]+)*");
  ASSERT_EQ(lstcheck::AllMessages().size(), static_cast<std::size_t>(lstcheck::Msg::kCount));
  for (const lstcheck::MessageEntry& m : lstcheck::AllMessages()) {
    SCOPED_TRACE(std::string(m.code) + ": " + lstcheck::ToUtf8(m.en));
    EXPECT_TRUE(std::regex_match(m.code, codeShape));
    EXPECT_FALSE(m.en.empty());
    EXPECT_FALSE(m.ja.empty());
    EXPECT_TRUE(HasJapanese(m.ja)) << lstcheck::ToUtf8(m.ja);
    EXPECT_NE(m.en, m.ja);
    EXPECT_EQ(Places(m.en), Places(m.ja)) << lstcheck::ToUtf8(m.ja);
  }
}

// The findings table of tools/lstcheck/README.md lists exactly the codes the checker reports, each
// with the severities it is reported with.
TEST(LstcheckMessages, ReadmeListsEveryCode) {
  std::map<std::string, std::set<std::string>> reported;
  for (const lstcheck::MessageEntry& m : lstcheck::AllMessages())
    reported[m.code].insert(m.severity == lstcheck::Severity::kError ? "error" : "warning");

  std::ifstream in(std::filesystem::path(VARNEL_SOURCE_DIR) / "tools" / "lstcheck" / "README.md");
  ASSERT_TRUE(in);
  std::map<std::string, std::set<std::string>> documented;
  const std::regex row(R"(^\| `([a-z0-9-]+)` \| ([a-z /]+) \|.*)");
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, row)) continue;
    std::istringstream words(m[2].str());
    for (std::string word; words >> word;)
      if (word != "/") documented[m[1].str()].insert(word);
  }
  EXPECT_EQ(documented, reported);
}

// Places are filled in one pass: a "{1}" in the list's own text stays as written.
TEST(LstcheckMessages, FillTakesEachArgumentInItsLanguage) {
  const std::wstring_view pattern = L"{0} / {1} / {2}";
  EXPECT_EQ(lstcheck::Fill(pattern, {L"{1}", lstcheck::Arg(L"two", L"二"), L"$5"}, Lang::kEn), L"{1} / two / $5");
  EXPECT_EQ(lstcheck::Fill(pattern, {L"{1}", lstcheck::Arg(L"two", L"二"), L"$5"}, Lang::kJa), L"{1} / 二 / $5");
}

// LC_ALL, then LC_MESSAGES, then LANG: the first one set decides; an empty one counts as unset.
TEST(LstcheckLanguage, LocaleVariables) {
  const struct {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    Lang expected;
  } cases[] = {
      {nullptr, nullptr, nullptr, Lang::kEn},
      {nullptr, nullptr, "ja_JP.UTF-8", Lang::kJa},
      {nullptr, nullptr, "ja", Lang::kJa},
      {nullptr, nullptr, "C", Lang::kEn},
      {nullptr, nullptr, "en_US.UTF-8", Lang::kEn},
      {nullptr, nullptr, "j", Lang::kEn},
      {"C", nullptr, "ja_JP.UTF-8", Lang::kEn},
      {"ja_JP.eucJP", "C", "C", Lang::kJa},
      {"", nullptr, "ja_JP.UTF-8", Lang::kJa},
      {nullptr, "ja_JP.UTF-8", "en_US.UTF-8", Lang::kJa},
      {nullptr, "en_US.UTF-8", "ja_JP.UTF-8", Lang::kEn},
      {"", "", "ja_JP.SJIS", Lang::kJa},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.lcAll ? c.lcAll : "(unset)") + " " + (c.lcMessages ? c.lcMessages : "(unset)") +
                 " " + (c.lang ? c.lang : "(unset)"));
    EXPECT_EQ(lstcheck::LanguageOfLocale(c.lcAll, c.lcMessages, c.lang), c.expected);
  }
}

// Sets the three locale variables for one test (null unsets one) and puts the old values back.
class LocaleEnvironment {
 public:
  LocaleEnvironment(const char* lcAll, const char* lcMessages, const char* lang) {
    Set("LC_ALL", lcAll);
    Set("LC_MESSAGES", lcMessages);
    Set("LANG", lang);
  }
  ~LocaleEnvironment() {
    for (const auto& [name, value] : saved_) value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
  }

 private:
  void Set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

struct Outcome {
  int code;
  std::string out;
  std::string err;
};

Outcome Lstcheck(const std::vector<std::string>& args) {
  Outcome r{};
  r.code = lstcheck::RunCommandLine(args, r.out, r.err);
  return r;
}

// A list with an error and a warning, and the two lines lstcheck prints for it in each language.
struct BadList {
  lstcheck_test::ScratchDir dir;
  std::string path = dir.WriteList("Stagehand.lst", "[SETUP]\nVER = 5.20\n[MEXPATH]\n").string();
  std::string English() const {
    return path + ":2: error: blank before \"=\": \"VER = 5.20\" is no \"VER=\" line and is ignored [blank-before-equals]\n" +
           path + ":3: warning: \"[MEXPATH]\" is no section header: the lines below still belong to [SETUP] [not-a-header]\n";
  }
  std::string Japanese() const {
    return path + ":2: エラー: \"=\" の前に空白があるため、\"VER = 5.20\" は \"VER=\" の行になりません。この行は無視されます "
                  "[blank-before-equals]\n" +
           path + ":3: 警告: \"[MEXPATH]\" はセクションの見出しではありません。この下の行も引き続き [SETUP] の行として"
                  "読まれます [not-a-header]\n";
  }
};

// --lang chooses the language of the findings, whatever the locale; the line numbers, codes and the
// exit code stay the same.
TEST(LstcheckLanguage, LangOptionChoosesTheLanguage) {
  const BadList list;
  {
    LocaleEnvironment env(nullptr, nullptr, "C");
    const Outcome ja = Lstcheck({"--lang", "ja", list.path});
    EXPECT_EQ(ja.code, 2);
    EXPECT_EQ(ja.out, list.Japanese());
  }
  {
    LocaleEnvironment env(nullptr, nullptr, "ja_JP.UTF-8");
    const Outcome en = Lstcheck({list.path, "--lang", "en"});
    EXPECT_EQ(en.code, 2);
    EXPECT_EQ(en.out, list.English());
  }
  EXPECT_EQ(Lstcheck({"--lang", "fr", list.path}).code, 3);
  EXPECT_EQ(Lstcheck({list.path, "--lang"}).code, 3);
}

// Without --lang the findings follow the locale.
TEST(LstcheckLanguage, DefaultFollowsTheLocale) {
  const BadList list;
  const struct {
    const char* lcAll;
    const char* lang;
    bool japanese;
  } cases[] = {{nullptr, "ja_JP.UTF-8", true}, {nullptr, "C", false}, {"C", "ja_JP.UTF-8", false}, {nullptr, nullptr, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("LC_ALL=") + (c.lcAll ? c.lcAll : "(unset)") + " LANG=" + (c.lang ? c.lang : "(unset)"));
    LocaleEnvironment env(c.lcAll, nullptr, c.lang);
    const Outcome r = Lstcheck({list.path});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, c.japanese ? list.Japanese() : list.English());
  }
}

// The usage text and the other command-line errors come in the chosen language too, also when the
// wrong option stands before --lang.
TEST(LstcheckLanguage, UsageInBothLanguages) {
  LocaleEnvironment env(nullptr, nullptr, "C");
  const Outcome ja = Lstcheck({"--bogus", "--lang", "ja"});
  EXPECT_EQ(ja.code, 3);
  EXPECT_EQ(ja.err.rfind("使い方: lstcheck ", 0), 0u) << ja.err;
  EXPECT_NE(ja.err.find("終了コード: 0 指摘なし、1 警告だけ、2 エラーあり、3 使い方の誤りまたはファイルを開けない。"), std::string::npos);
  const Outcome en = Lstcheck({"--bogus"});
  EXPECT_EQ(en.code, 3);
  EXPECT_EQ(en.err.rfind("usage: lstcheck ", 0), 0u) << en.err;
  const Outcome help = Lstcheck({"--lang", "ja", "--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.out, ja.err);

  lstcheck_test::ScratchDir dir;
  const std::string other = dir.WriteList("launcher.txt", "[INIT]\n").string();
  const Outcome kind = Lstcheck({"--lang", "ja", other});
  EXPECT_EQ(kind.code, 3);
  EXPECT_EQ(kind.err, "lstcheck: " + other +
                          ": ファイル名が Stagehand.lst でも Doorman.lst でもありません。--stagehand か --doorman を付けてください\n");
}

}  // namespace
