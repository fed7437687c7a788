// The checker as a whole: which list a file is, reading and splitting it, the medium check, and the
// command line (kept here so tests run it in-process; main.cpp only hands over the arguments).
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "tools/lstcheck/findings.h"
#include "tools/lstcheck/list_checks.h"

namespace lstcheck {

enum class ListKind { kUnknown, kSetupList, kLauncherList };

// Stagehand.lst or Doorman.lst by file name, letters in any case.
ListKind KindOfName(const std::filesystem::path& path);

// Checks one list file. setupLists as for CheckLauncherList (may be null).
void CheckListFile(const std::filesystem::path& path, ListKind kind, const FileOptions& files, Findings& out,
                   std::vector<std::filesystem::path>* setupLists);

// Checks the launcher list of a medium and every setup list its setup entries name.
void CheckMedium(const FileOptions& files, Findings& out);

// lstcheck --write-manifest DIR: writes DIR's medium manifest (manifest_write.cpp). Returns 0, or 3
// when it cannot (a link or an odd name in DIR, an unreadable file, no folder, a failed write).
int WriteManifest(const std::filesystem::path& medium, std::string& out, std::string& err);

// lstcheck [--stagehand|--doorman] [--medium DIR] [--no-program-files] [--json] [--lang ja|en] [LIST...]
// Texts are in the language of --lang, else in the user's (SystemLanguage); JSON holds both.
// Prints the findings to out (usage errors to err) and returns the exit code: 0 clean, 1 warnings
// only, 2 errors; 3 for a usage error or a list that cannot be read.
int RunCommandLine(const std::vector<std::filesystem::path::string_type>& args, std::string& out, std::string& err);

}  // namespace lstcheck
