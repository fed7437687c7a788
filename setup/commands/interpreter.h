// The command interpreter: carries out the command entries of the setup list in file order.
// Windows only.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "setup/commands/install_log.h"
#include "setup/control/operator_ui.h"
#include "setup/control/setup_state.h"

namespace commands {

// What the commands read and where they report.
struct CommandContext {
  const std::vector<std::wstring>& entries;  // the stored [COMMANDS] lines
  const setup::RunFolders& folders;          // source, install, settingsFile
  const setup::MacroTable& macros;
  bool menuIconFlag;
  installlog::LogFile& log;
  setup::OperatorUi& ui;
  std::wstring& pendingMessage;
  // What Copy and Vmnu copied in this run: full destination path (upper case) -> source. A program
  // that Exec starts from there must still be that copy.
  std::map<std::wstring, std::wstring> copies = {};
};

// Each entry NAME=ARGUMENTS (NAME compared ignoring the case of a-z; blanks are part of it) is
// expanded when it holds a "$" anywhere (macro form: path arguments are full paths), written to
// the install log, then run. Plain form completes paths with the source folder (S) or install
// folder (I). The commands (the last argument takes the rest of the text, commas included):
//   Copy=FILE | Copy=SOURCE,DESTINATION (macro form)   copy; plain: S+name part -> I+name part
//   CopyA=SOURCE,DESTINATION                           append; plain: S+SOURCE to I+DESTINATION
//   Pause=MESSAGE                                      OK/Cancel box; Cancel fails
//   Exec=COMMANDLINE                                   plain: I+COMMANDLINE; runs it in its folder,
//                                                      a program given by full path held and
//                                                      checked (setup/commands/program_hold.h)
//   Delete=FILE                                        plain: I+FILE
//   DelHolder=FOLDER                                   plain: I+FOLDER; empties and removes it
//   Ini=N,KEY,VALUE                                    section "Button"+N, value scrambled
//   DelIni=N,KEY                                       removes keys ordinally <= KEY
//   Vmnu=SOURCE,DESTINATION                            copy, then the menu shortcuts
// Any other NAME (the check commands included) is logged and passed over. Returns false at the
// first failure, with pendingMessage set or left as it was (Pause, Delete, Ini, DelIni).
bool RunCommands(CommandContext& context);

}  // namespace commands
