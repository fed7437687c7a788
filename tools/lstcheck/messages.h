// The checker's texts in English and Japanese. Every finding message is one entry of a catalogue
// with its code and severity, written in both languages with numbered places ({0}, {1}, ...) for
// the parts taken from the list, so no message can exist in one language only.
#pragma once
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace lstcheck {

enum class Lang { kEn, kJa };

enum class Severity { kWarning, kError };

enum class Msg {
  // The file as a whole.
  kUnreadable,
  kLineTooLong,
  kNulInLine,
  kTextAfterEof,
  kByteOrderMark,
  kNotCp932,
  kNoLauncherList,
  // Both lists.
  kNoEqualsKnownName,
  kNoEqualsText,
  kBlankBeforeEquals,
  kBlankAfterEquals,
  // Stagehand.lst.
  kSetupNotAHeader,
  kSetupNotAHeaderNoSection,
  kSetupBeforeSection,
  kCommandsFull,
  kKeyOfOtherSection,
  kCommandOutsideCommands,
  kSetupUnknownKey,
  kListFull,
  kAfterEmptyEntry,
  kProjectCopyWithoutComma,
  kBlankAroundCommand,
  kKeyInCommands,
  kUnknownCommand,
  kBlankAfterCommand,
  kCopyMacroWithoutComma,
  kCopyAWithoutComma,
  kVmnuWithoutComma,
  kIniWithoutComma,
  kDelIniWithoutComma,
  kExecFolderInArguments,
  kBadSearch,
  kBadHolderCheck,
  kBadDiskSpace,
  kNegativeDiskSpace,
  kMacroInCheck,
  kUnknownMacro,
  kChNotExpanded,
  kPyxeMacroNotExpanded,
  kMacroWithoutPyxe,
  kMissingSource,
  kSourceClimbsOut,
  // Doorman.lst.
  kLauncherNotAHeader,
  kExecBeforeSection,
  kLauncherBeforeSection,
  kNoLog,
  kInitNotRead,
  kValueMatchesNothing,
  kExecBlankAfterEquals,
  kSetupEntryFieldsSkipped,
  kMissingSetupList,
  kExecKeyInInit,
  kInitKeyInCommandSection,
  kUnknownInitKey,
  kUnknownCommandSectionKey,
  kMissingProgram,
  kMissingSetupProgram,
  kProgramNotRelative,
  kProgramClimbsOut,
  kUnclosedQuote,
  // Added later, kept apart so that the order above stays.
  kBackupTakesInstallRecord,   // Stagehand.lst
  kMaintenanceMissesFolder,    // Doorman.lst, the medium as a whole
  kEditionMaintenanceRequired,
  kExecOnRolloutMedium,
  kCount
};

struct MessageEntry {
  Msg id;
  const char* code;  // stable, listed in README.md
  Severity severity;
  std::wstring_view en;
  std::wstring_view ja;
};

const MessageEntry& EntryOf(Msg id);
std::span<const MessageEntry> AllMessages();

// A part of a message taken from the list (the same in both languages) or a word of the checker's
// own (given in both).
struct Arg {
  Arg(std::wstring_view both) : en(both), ja(both) {}
  Arg(const std::wstring& both) : en(both), ja(both) {}
  Arg(const wchar_t* both) : en(both), ja(both) {}
  Arg(std::wstring_view english, std::wstring_view japanese) : en(english), ja(japanese) {}
  std::wstring en;
  std::wstring ja;
};

// The template with each {n} replaced by argument n in the given language.
std::wstring Fill(std::wstring_view pattern, std::initializer_list<Arg> args, Lang lang);

// The command line's own texts.
std::string_view UsageText(Lang lang);
std::string UnknownListKindText(const std::string& file, Lang lang);
std::string CannotOpenText(const std::string& file, Lang lang);
const char* SeverityWord(Severity severity, Lang lang);

// Japanese when the first set one of LC_ALL, LC_MESSAGES and LANG starts with "ja" (the order in
// which the C library looks for the message locale); else English. Null or empty means unset.
Lang LanguageOfLocale(const char* lcAll, const char* lcMessages, const char* lang);

// The language of the user: on Windows the user's UI language, elsewhere the locale variables.
Lang SystemLanguage();

}  // namespace lstcheck
