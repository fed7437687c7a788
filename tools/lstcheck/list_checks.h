// The two list checkers. Each takes the lines of one list as the programs' line rules split them
// and reports every line that its program skips or reads differently than it looks.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "tools/lstcheck/findings.h"
#include "tools/lstcheck/list_lines.h"

namespace lstcheck {

struct FileOptions {
  bool enabled = false;       // --medium given: look for the files the lists name
  std::filesystem::path medium;  // medium root, for the launcher list's programs
  bool programFiles = true;   // also look for .EXE and .DLL files (off: --no-program-files)
};

// Stagehand.lst; its plain-form sources lie in listFolder (the setup engine's own folder).
void CheckSetupList(const ListFile& file, const std::filesystem::path& listFolder, const FileOptions& files,
                    Reporter& report);

// Doorman.lst. setupLists receives the setup lists beside the setup programs it names (found on
// the medium), for the medium check.
void CheckLauncherList(const ListFile& file, const FileOptions& files, Reporter& report,
                       std::vector<std::filesystem::path>* setupLists);

}  // namespace lstcheck
