// The reference in docs/ and the names the checker and the loaders know: every key of both lists
// and every command is documented, and every documented key and command is known. The checker's
// tables are compared with the loaders' behaviour, and the command tables with the interpreter's
// and the pre-flight pass's own tables (Windows-only code, read as text here).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>

#include "common/text.h"
#include "launcher/list_rules.h"
#include "setup/control/setup_state.h"
#include "tools/lstcheck/encoding.h"
#include "tools/lstcheck/known_names.h"
#include "tools/lstcheck/loader_probe.h"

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

// Tables whose first column is headed "Key" or "Command" name one key or command per row, in
// backticks, in the row's first cell.
Documented ReadReference(const std::string& file) {
  Documented doc;
  std::istringstream lines(ReadText(kSource / "docs" / file));
  const std::regex header(R"(^\|\s*(Key|Command)\s*\|.*)");
  const std::regex row(R"(^\|\s*`([^`]+)`\s*\|.*)");
  Names* current = nullptr;
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_match(line, m, header)) {
      current = m[1] == "Key" ? &doc.keys : &doc.commands;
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

}  // namespace
