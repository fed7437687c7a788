// The file operations behind the setup list's commands: copy or append one file, delete one file,
// delete a folder's contents, run a program to its end. They take complete paths; completing them
// with the source or install folder is the interpreter's business. Windows only.
#pragma once
#include <windows.h>

#include <string>
#ifdef VARNEL_APPEND_SEAM
#include <functional>
#endif

#include "setup/control/operator_ui.h"

namespace fileops {

// The append's block size.
inline constexpr std::size_t kAppendBlock = 131072;
// The end-of-file mark of text files, overwritten at the end of an append's destination.
inline constexpr unsigned char kEndOfFileMark = 0x1A;

// append false: copies source with the platform's copy to a temporary file beside destination
// (whose folder must exist), which replaces destination when complete, with the archive attribute
// only. A read-only, hidden or in-use destination is refused. On failure destination is as it was
// and pendingMessage is the system's text for the error, or
// source + " -> " + destination + " ファイルの複写に失敗しました。".
// append true: adds source whole to the end of the existing destination (an empty one receives
// it); a 0x1A as the destination's last byte is overwritten. On failure the destination is cut
// back to its original bytes and pendingMessage comes from the copy error table with the path of
// the file the failing step worked on.
// Shows the destination on the status display (kind 5) and stops its animation at the end.
bool CopyOneFile(const std::wstring& source, const std::wstring& destination, bool append,
                 setup::OperatorUi& ui, std::wstring& pendingMessage);

// Deletes one file (status kind 8). Sets no message.
bool DeleteOneFile(const std::wstring& path, setup::OperatorUi& ui);

// Deletes what matches pattern in folder (ending with a backslash) and below it, depth first,
// leaving read-only, hidden and system files (and so their folders). The folder itself stays.
// True when at least one file or subfolder was removed. Sets no message.
bool DeleteFolderTree(const std::wstring& folder, const std::wstring& pattern, setup::OperatorUi& ui);

// DeleteFolderTree on folder (without a trailing backslash) with "*.*", then the folder itself.
// A link to a folder there goes as the link, never entered; a file, or a link to a file, is not
// touched (false). True when the folder (or link) is gone.
bool RemoveFolderTree(const std::wstring& folder, setup::OperatorUi& ui);

// Starts commandLine without a console window and waits, processing window messages, until it
// ends; the form leaves the topmost band meanwhile. No time-out; the exit code is not read.
// Fails only when the program cannot be started: pendingMessage =
// "プログラム" + commandLine + "を実行できません。".
// Waits for a started program with the window kept responsive and out of its way, then closes the
// process handle.
void WaitForStarted(HANDLE process, setup::OperatorUi& ui);

bool RunAndWait(const std::wstring& commandLine, setup::OperatorUi& ui, std::wstring& pendingMessage);

#ifdef VARNEL_APPEND_SEAM
// Test builds only: asked before each block an append writes (1, 2, ...); false makes that write
// fail with ERROR_DISK_FULL, as a full disk does on Windows (Wine writes short instead).
extern std::function<bool(int write)> appendWriteForTest;
#endif

}  // namespace fileops
