// Runtime preparation for the PYXE runtime: the project file copies with their paths rewritten,
// the removal of old shortcuts and the runtime's own registration program. Windows only.
#pragma once
#include <string>

#include "setup/commands/install_log.h"
#include "setup/control/operator_ui.h"
#include "setup/control/setup_state.h"

namespace runtimeprep {

// What the runtime preparation reads and where it reports.
struct RuntimeContext {
  const setup::SetupList& list;       // pyxeSection, projectCopies, shortcutRemovals, execPyxe
  const setup::RunFolders& folders;   // install (for the log), pyxeFolder
  const setup::MacroTable& macros;
  installlog::LogFile& log;
  setup::OperatorUi& ui;
  std::wstring& pendingMessage;
};

// Without a [PYXE] section: true at once, nothing shown or logged. Otherwise logs "PYXE=" + the
// PYXE program folder; for each PRJCPY= entry up to the first empty one expands "$DP" to "$N",
// logs "PrjCpy=" + the entry and copies SOURCE,DESTINATION (split at the first ",") with
// CopyProjectFile; removes the DELSHORTCUT= shortcuts below the Windows folder; expands, logs and
// runs EXECPYXE= in the current folder as it is. False at the first failure with pendingMessage
// set; a failed copy leaves its detailed text as a log line and
// "ＰＲＪファイルの複写に失敗しました。" + DESTINATION as the pending message.
bool PrepareRuntime(RuntimeContext& context);

// Copies the project file source line by line in the ANSI code page to a temporary file beside
// destination, which replaces destination when complete (a failed copy leaves it as it was). Lines
// from a "[MDB]", "[FUNCTION]" or "[MEXPATH]" header (any case of a-z) up to the next other "["
// line get all eleven path macros expanded (a line they leave as it was keeps its bytes); every
// line ends with CR LF. On false the pending message is the copy error text naming the file that
// failed.
bool CopyProjectFile(const std::wstring& source, const std::wstring& destination, const setup::MacroTable& macros,
                     setup::OperatorUi& ui, std::wstring& pendingMessage);

}  // namespace runtimeprep
