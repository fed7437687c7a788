// The data backup: the files of the backup list, taken below the install folder, saved into one
// self-extracting archive in the backup folder through the archiver's Unlha entry. Windows only.
//
// The engine library does not bind UNLHA32.DLL itself (every engine unit test would then need the
// DLL beside it); the caller passes the entry point. Stagehand.exe binds the DLL at load time:
//   CMake of Stagehand:  target_link_libraries(Stagehand PRIVATE unlha32)   (the import library)
//                        and UNLHA32.DLL copied next to Stagehand.exe (the target's output file).
//   The caller (a file of Stagehand.exe, not of setup_engine):
//                        backup::BackupData(state.list, ui, &Unlha)
// Unlha is declared below exactly as the DLL exports it; only code linked with the import library
// may take its address.
#pragma once
#include <windows.h>

#include <functional>
#include <string>

#include "setup/control/operator_ui.h"
#include "setup/control/setup_state.h"

// The entry point of UNLHA32.DLL (undecorated export "Unlha").
extern "C" int WINAPI Unlha(HWND window, LPCSTR commandLine, LPSTR output, DWORD outputSize);

namespace backup {

using ArchiverFn = int(__stdcall*)(HWND, LPCSTR, LPSTR, DWORD);

// Backup results.
constexpr int kBackupDone = 0;             // archive made, or already present (left untouched)
constexpr int kBackupFailed = 10;          // the operator has been shown why
constexpr int kBackupFolderMissing = 99;   // the backup folder does not exist

// Receives a log line naming an entry that was left out.
using SkipNote = std::function<void(const std::wstring&)>;

// Reads BACKUPNAME and the BACKUP entries of the list, Edit1 (install folder, the base of the
// entries) and Edit2 (backup folder) through ui; builds <temp>\<BACKUPNAME>.LZH with one add command
// per entry, then converts it into <backup folder>\<BACKUPNAME>.EXE (moved to an unguessable name
// in the temp folder first, so the convert writes under that name, which takes the real one only
// when complete, never over a file). A path holding a blank goes to the archiver in double quotes. Writes only in the temp folder and the backup folder; after a
// failure it removes the work archive and the archiver's temporaries of this process only. Every
// failure is shown in an error box (caption "Stagehand") before the result is returned.
// With note (a run nobody attends), an entry the archiver finds nothing for is left out and
// named through it, and the other entries are saved; all left out: no archive, result 0. The
// archive made is named through it too, for the deploy log.
int BackupData(const setup::SetupList& list, setup::OperatorUi& ui, ArchiverFn unlha, const SkipNote& note = {});

// The text of the archiver error table for code (no number in it): its own text for 32773..32809,
// "その他のエラー" for every other code.
std::wstring ArchiverErrorText(int code);

// Shows ArchiverErrorText(code) in an error box.
void ShowArchiverError(setup::OperatorUi& ui, int code);

// Deletes the files folder + pattern matches whose attributes include none of read-only, hidden,
// system and directory. folder ends with a backslash. Reports nothing; no match is no error.
void DeletePlainFiles(const std::wstring& folder, const std::wstring& pattern);

}  // namespace backup
