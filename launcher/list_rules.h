// The rules of the launcher list Doorman.lst that need no Windows call: section headers, the
// [INIT] keys, the command sections a flow runs, the field split of a setup entry, the command
// lines of the setup engine, of other listed programs and of the remover, and the judgement of
// result codes. Lines are handed over untrimmed.
#pragma once
#include <array>
#include <string>
#include <string_view>

#include "launcher/launcher_state.h"

namespace launchlist {

enum class Header { None, Init, Command1, Command2, Command3 };

// The header a trimmed line starts with. A header is recognised by its first characters, compared
// over the header's full length including "]": "[COMMAND1] x" is "[COMMAND1]", while "[COMMAND10]"
// is no header (its tenth character is "0"). Any other bracketed line is Header::None.
Header HeaderOf(std::wstring_view trimmedLine);

// Applies the [INIT] keys line by line, from the first "[INIT]" line up to the first
// command-section header. Feed returns false at that header: nothing after it is read.
class InitReader {
 public:
  InitReader(launcher::LauncherState& state, launcher::InitTexts& texts) : state_(state), texts_(texts) {}
  bool Feed(std::wstring_view rawLine);

 private:
  void ApplyKey(std::wstring_view line);

  launcher::LauncherState& state_;
  launcher::InitTexts& texts_;
  bool inInit_ = false;
};

enum class FlowVariant { NewInstall, Maintenance };

// Whether a flow runs the entries under a command-section header; prefectural is the edition
// choice at the moment the header line is read.
bool SectionRuns(Header header, FlowVariant variant, bool prefectural);

// Takes the value of a trimmed command-section line that is an entry: it contains "=" and starts
// with "EXEC=" in any case. Returns false for a comment or any other line.
bool EntryValue(std::wstring_view trimmedLine, std::wstring& value);

// A setup entry names the setup engine anywhere in its value.
bool IsSetupEntry(std::wstring_view value);

// Up to four fields separated by runs of blanks (the space character only); characters beyond the
// fourth field join the fourth field without their blanks.
using SetupFields = std::array<std::wstring, 4>;
SetupFields SplitSetupEntry(std::wstring_view value);

// The drive part of a path: "X:" for a drive letter, "\\server\share" for a network path, empty
// otherwise.
std::wstring MediumDrive(std::wstring_view startFolder);

// The folder the list's programs are resolved against: the start folder without its trailing
// backslash ("E:" for a medium at the root of E:, "D:\Copies\Varnel" for a copied medium). Never
// the root of the start folder's drive, which anyone may be able to write to.
std::wstring MediumFolder(std::wstring_view startFolder);

// The folder part of a path, with its trailing backslash ("D:\SETUP\" for "D:\SETUP\X.EXE").
std::wstring FolderPart(std::wstring_view path);

// The path in double quotes when it holds a blank or a tab, else the path as it is. Without the
// quotes CreateProcess tries each prefix up to a blank as a program first: from "D:\My Setup\"
// it would start D:\My.exe.
std::wstring QuotedIfBlank(std::wstring_view path);

// <medium drive>\<program> <drive argument> "<result file>" <step>, the program path quoted when
// it holds a blank (a share name with a blank).
std::wstring SetupCommandLine(std::wstring_view mediumDrive, std::wstring_view program,
                              std::wstring_view driveArgument, std::wstring_view resultFile, int step);

// Splits the value of an entry that is not a setup entry into its program path and the rest: the
// program path is the value up to its first blank (or tab), or, when the value starts with a
// double quote, the text up to the next one, without the quotes. False (nothing split) for a
// leading quote without its closing one.
bool SplitProgramEntry(std::wstring_view value, std::wstring_view& program, std::wstring_view& rest);

// <medium drive>\<value> for an entry that is not a setup entry. The program path is the value up
// to its first blank, or, when the value starts with a double quote, the text up to the next one
// (so a program path with a blank can be written); it is quoted when the whole path holds a blank.
// The rest of the value follows verbatim.
std::wstring ProgramCommandLine(std::wstring_view mediumDrive, std::wstring_view value);

// <start folder>SWEEPER2.EXE <start folder>*.* n, both paths quoted when the start folder holds a
// blank (E:\SWEEPER2.EXE E:\*.* n otherwise).
std::wstring RemoverCommandLine(std::wstring_view startFolder);

// The maintenance drive from a decoded settings value: a leading "/P:" (any case) dropped, the
// first two characters kept, a backslash appended.
std::wstring DriveFromDecoded(std::wstring_view decoded);

// A result code fails when, trimmed, it is not below "10" in ordinal comparison.
bool IsFailureCode(std::wstring_view code);

// Judges one step. A step with a code is judged by the code. A step without one failed when its
// setup engine was started and ended (it crashed, refused its command line or was closed before
// it initialised); a step that never ran (its folder was missing) leaves the outcome alone.
bool StepFailed(std::wstring_view code, bool engineRan);

}  // namespace launchlist
