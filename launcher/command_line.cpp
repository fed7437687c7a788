/*
 * Turns the raw command line into a Switches value and supplies the texts for usage and refusals.
 * The text is cut into arguments first, and ParseSwitches then reads those in passes: a lenient
 * one for the usage, quiet and log requests, a check whether any known switch is present, and a
 * strict one that refuses the first mistake. Rules about combinations come last, and the run mode
 * is set only once they hold. No state is kept between calls.
 */
#include "launcher/command_line.h"

#include "common/text.h"

namespace launcher {
namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// The prefix test alone would let "newer" pass for "new"; with equal lengths it covers the whole
// text.
bool SameNoCase(std::wstring_view a, std::wstring_view b) {
  return a.size() == b.size() && text::StartsWithNoCase(a, b);
}

// One switch split into its name (without "/" or "-") and its value after the first ":".
struct Parsed {
  std::wstring_view name;
  std::wstring_view value;
  bool hasValue = false;
};

// The split is at the first colon, so "/log:C:\a.log" gives the name "log" and the value
// "C:\a.log". The views in parsed point into the argument's text, which must outlive them.
// "/quiet:" has a value, though an empty one, and so differs from "/quiet".
bool SplitSwitch(std::wstring_view argument, Parsed& parsed) {
  if (argument.size() < 2 || (argument[0] != L'/' && argument[0] != L'-')) return false;
  argument.remove_prefix(1);
  const std::size_t colon = argument.find(L':');
  parsed.name = argument.substr(0, colon);
  parsed.hasValue = colon != std::wstring_view::npos;
  parsed.value = parsed.hasValue ? argument.substr(colon + 1) : std::wstring_view();
  return true;
}

// Accepts "d:" and "d:\" and stores "D:\" for both. The length checks come before the characters
// are read, and drive is written only on success.
bool ParseDrive(std::wstring_view value, std::wstring& drive) {
  if (value.size() == 3 && value[2] != L'\\') return false;
  if (value.size() != 2 && value.size() != 3) return false;
  const wchar_t letter = value[0];
  if (!((letter >= L'A' && letter <= L'Z') || (letter >= L'a' && letter <= L'z')) || value[1] != L':') return false;
  drive = text::UpperAscii(value.substr(0, 1)) + L":\\";
  return true;
}

// Always returns false, so a caller can store the reason and refuse in one statement; a null error
// drops the reason.
bool Fail(std::wstring* error, std::wstring reason) {
  if (error) *error = std::move(reason);
  return false;
}

}  // namespace

// Quotes may open in the middle of an argument: /log:"C:\My Logs\a.log" becomes the single
// argument /log:C:\My Logs\a.log. A quote that is never closed runs to the end of the text.
std::vector<std::wstring> SplitArguments(std::wstring_view commandLine) {
  std::vector<std::wstring> arguments;
  std::wstring current;
  bool inArgument = false;
  bool quoted = false;
  for (const wchar_t c : commandLine) {
    if (c == L'"') {
      quoted = !quoted;
      // Set by the quote itself, so that "" yields an empty argument instead of vanishing.
      inArgument = true;
    } else if (IsBlank(c) && !quoted) {
      if (inArgument) arguments.push_back(std::move(current));
      // A moved-from string has no guaranteed content, so it is emptied before the next argument
      // is collected.
      current.clear();
      inArgument = false;
    } else {
      current += c;
      inArgument = true;
    }
  }
  if (inArgument) arguments.push_back(std::move(current));
  return arguments;
}

std::vector<std::wstring> ArgumentsAfterProgram(std::wstring_view commandLine) {
  std::size_t end = 0;
  if (!commandLine.empty() && commandLine.front() == L'"') {
    end = commandLine.find(L'"', 1);
    // Without a closing quote the whole text counts as the program path and no arguments remain.
    end = end == std::wstring_view::npos ? commandLine.size() : end + 1;
  } else {
    while (end < commandLine.size() && !IsBlank(commandLine[end])) ++end;
  }
  return SplitArguments(commandLine.substr(end));
}

// When this returns false, mode is still Form and other fields may already be filled, so the
// caller must test the result before it acts on mode. quiet and logPath are meant to be used even
// then.
bool ParseSwitches(const std::vector<std::wstring>& arguments, Switches& switches, std::wstring* error) {
  switches = Switches{};
  // /quiet and /log: count even in a set that is refused or asks for the usage: the refusal goes
  // to the log asked for, and no box waits for a person who is not there.
  for (const auto& argument : arguments) {
    if (argument == L"/?" || argument == L"-?") switches.mode = RunMode::Usage;
    Parsed parsed;
    if (!SplitSwitch(argument, parsed)) continue;
    if (!parsed.hasValue && SameNoCase(parsed.name, L"quiet")) switches.quiet = true;
    // The first log path that is not empty wins here; a second /log: is refused further down, and
    // that refusal still has the first path to go to.
    if (SameNoCase(parsed.name, L"log") && !parsed.value.empty() && switches.logPath.empty())
      switches.logPath = std::wstring(parsed.value);
  }
  // Leaves before the strict pass, so "/? /foo" shows the usage and is not refused.
  if (switches.mode == RunMode::Usage) return true;
  // The launcher of old ignored its command line: an argument that is none of our switches leaves
  // it the form it was.
  bool anyOurs = false;
  for (const auto& argument : arguments) {
    Parsed p;
    if (!SplitSwitch(argument, p)) continue;
    // Only the name counts here, not the value: "/quiet:1" makes the set ours, and the strict pass
    // then refuses it instead of ignoring it.
    for (const wchar_t* name : {L"quiet", L"new", L"maintenance", L"edition", L"drive", L"backup", L"log",
                                L"removemedium"})
      anyOurs = anyOurs || SameNoCase(p.name, name);
  }
  if (!anyOurs) {
    switches = Switches{};
    return true;
  }

  bool seenNew = false, seenMaintenance = false, seenQuiet = false;
  bool seenEdition = false, seenDrive = false, seenBackup = false, seenLog = false, seenRemove = false;
  for (const auto& argument : arguments) {
    Parsed p;
    if (!SplitSwitch(argument, p)) return Fail(error, L"「" + argument + L"」は指定できません。");
    // True at the first sight of a switch, false at a repeat. Each branch asks this before it
    // looks at the value, so a repeat is refused even with the same value.
    const auto once = [&](bool& seen) {
      if (seen) return false;
      seen = true;
      return true;
    };
    const std::wstring repeated = L"「/" + std::wstring(p.name) + L"」が二度指定されています。";
    const std::wstring valueMissing = L"「/" + std::wstring(p.name) + L"」の値が正しくありません。";
    // A switch that takes no value but is given one, such as "/new:x", matches none of the flag
    // branches and ends in the last else as not allowed.
    const bool flag = !p.hasValue;
    if (flag && SameNoCase(p.name, L"quiet")) {
      if (!once(seenQuiet)) return Fail(error, repeated);
    } else if (flag && SameNoCase(p.name, L"new")) {
      if (!once(seenNew)) return Fail(error, repeated);
    } else if (flag && SameNoCase(p.name, L"maintenance")) {
      if (!once(seenMaintenance)) return Fail(error, repeated);
    } else if (flag && SameNoCase(p.name, L"removemedium")) {
      if (!once(seenRemove)) return Fail(error, repeated);
      switches.removeMedium = true;
    } else if (SameNoCase(p.name, L"edition")) {
      if (!once(seenEdition)) return Fail(error, repeated);
      if (SameNoCase(p.value, L"insurer")) {
        switches.edition = Edition::Insurer;
      } else if (SameNoCase(p.value, L"prefecture")) {
        switches.edition = Edition::Prefecture;
      } else {
        return Fail(error, valueMissing);
      }
    } else if (SameNoCase(p.name, L"drive")) {
      if (!once(seenDrive)) return Fail(error, repeated);
      if (!ParseDrive(p.value, switches.drive)) return Fail(error, valueMissing);
    } else if (SameNoCase(p.name, L"backup")) {
      if (!once(seenBackup)) return Fail(error, repeated);
      if (SameNoCase(p.value, L"auto")) {
        switches.backup = BackupChoice::Auto;
      } else if (SameNoCase(p.value, L"yes")) {
        switches.backup = BackupChoice::Yes;
      } else if (SameNoCase(p.value, L"no")) {
        switches.backup = BackupChoice::No;
      } else {
        return Fail(error, valueMissing);
      }
    } else if (SameNoCase(p.name, L"log")) {
      if (!once(seenLog)) return Fail(error, repeated);
      if (p.value.empty()) return Fail(error, valueMissing);
      switches.logPath = std::wstring(p.value);
    } else {
      return Fail(error, L"「" + argument + L"」は指定できません。");
    }
  }

  if (seenNew && seenMaintenance) return Fail(error, L"/new と /maintenance は同時に指定できません。");
  if (!seenNew && !seenMaintenance) {
    if (arguments.empty()) return true;
    return Fail(error, L"/new か /maintenance を指定して下さい。");
  }
  // The seen marks are tested, not the fields, because "/edition:insurer" leaves the same field
  // value as no switch at all.
  if (seenMaintenance && (seenEdition || seenDrive || seenBackup))
    return Fail(error, L"/edition、/drive、/backup は /new と共に指定して下さい。");
  if (seenRemove && !seenQuiet) return Fail(error, L"/removemedium は /quiet と共に指定して下さい。");
  switches.mode = seenNew ? RunMode::NewInstall : RunMode::Maintenance;
  return true;
}

// Auto leaves the switch for the last return, which also catches a value outside the enum.
std::wstring BackupValue(BackupChoice choice) {
  switch (choice) {
    case BackupChoice::Yes:
      return L"yes";
    case BackupChoice::No:
      return L"no";
    case BackupChoice::Auto:
      break;
  }
  return L"auto";
}

// The switches, defaults and exit codes are spelled out by hand here; a change to ParseSwitches or
// ExitCode has to be repeated in this text.
std::wstring UsageText() {
  return L"使い方:\r\n"
         L"  Doorman.exe\r\n"
         L"      画面で操作します。\r\n"
         L"  Doorman.exe /quiet /new [/edition:insurer|prefecture] [/drive:X:] [/backup:auto|yes|no] [/log:ファイル]\r\n"
         L"      新規インストールを画面なしで行います。\r\n"
         L"  Doorman.exe /quiet /maintenance [/log:ファイル]\r\n"
         L"      メンテインストールを画面なしで行います。\r\n"
         L"\r\n"
         L"  /edition:insurer     保険者版（市区町村・国保組合）（省略時）\r\n"
         L"  /edition:prefecture  都道府県版\r\n"
         L"  /drive:X:            新規インストールのドライブ（省略時はセットアップ画面の既定）\r\n"
         L"  /backup:auto         初回インストールではインストール先があるときだけ退避します（省略時）\r\n"
         L"  /backup:yes | no     退避を行う / 行わない\r\n"
         L"  /log:ファイル        配布ログの出力先（省略時 %ProgramData%\\Varnel\\Logs\\Doorman.log、\r\n"
         L"                       相対パスはその Logs フォルダーの下）\r\n"
         L"  /removemedium        DEL=Y の媒体を画面なしの実行でも削除します（省略時は削除しません）\r\n"
         L"  /?                   この説明を表示します。\r\n"
         L"\r\n"
         L"終了コード:\r\n"
         L"  0 インストールが完了しました   1 予期しないエラー   2 コマンドラインの誤り\r\n"
         L"  3 Doorman.lst または起動時の問題   4 監視対象のプログラムが実行中（画面あり）\r\n"
         L"  5 ステップの失敗 6 操作者による中止\r\n"
         L"  7 インストールは完了、インストーラーの削除に失敗（警告付きの成功）\r\n"
         L"  8 前回のバージョンがないためインストールを中止（画面なし）\r\n"
         L"  9 結果ファイルのフォルダーを用意できません\r\n"
         L"  1618 別のインストールが実行中（画面なしでは監視対象のプログラムの実行中も）";
}

std::wstring CommandLineErrorText(const std::wstring& reason) {
  return L"コマンドラインが正しくありません。" + reason + L"\r\n使い方は Doorman.exe /? で表示されます。";
}

}  // namespace launcher
