#include "tools/lstcheck/messages.h"

namespace lstcheck {
namespace {

constexpr Severity E = Severity::kError;
constexpr Severity W = Severity::kWarning;

// In the order of Msg. Japanese texts quote list text and keys as they are and end without "。"
// like the English ones, since the code follows them on the same line.
constexpr MessageEntry kMessages[] = {
    {Msg::kUnreadable, "unreadable", E, L"the list cannot be opened", L"リストファイルを開けません"},
    {Msg::kLineTooLong, "line-too-long", E,
     L"a line longer than {0} bytes: the program refuses the whole list (入力値が無効です。); lines after it are "
     L"not checked",
     L"{0} バイトを超える行です。プログラムはリスト全体を受け付けません（\"入力値が無効です。\" と表示されます）。"
     L"この行から後ろは検査していません"},
    {Msg::kNulInLine, "nul-in-line", E, L"a NUL byte inside the line: the program reads the line only up to it",
     L"行の途中に NUL バイトがあります。プログラムはこの行をその手前までしか読みません"},
    {Msg::kTextAfterEof, "text-after-eof", W, L"a Ctrl+Z byte ends the file here: the text behind it is never read",
     L"ここにある Ctrl+Z（バイト 26）でファイルが終わったとみなされます。これより後ろは読まれません"},
    {Msg::kByteOrderMark, "byte-order-mark", E,
     L"the file begins with a byte-order mark, which the programs read as text of the first line",
     L"ファイルの先頭にバイトオーダーマーク（BOM）があります。プログラムはこれを 1 行目の文字として読むため、"
     L"1 行目は書いたとおりには働きません"},
    {Msg::kNotCp932, "not-cp932", W, L"bytes that are not Shift-JIS (CP932) text; Japanese texts will be garbled",
     L"Shift-JIS（CP932）ではないバイトがあります。日本語が文字化けします（UTF-8 で保存していないか確認して"
     L"ください）"},
    {Msg::kNoLauncherList, "missing-file", E, L"no Doorman.lst in the medium folder",
     L"媒体のフォルダに Doorman.lst がありません"},

    {Msg::kNoEqualsKnownName, "no-equals", E, L"no \"=\" in {0}: the line is skipped",
     L"{0} に \"=\" がありません。この行は読み飛ばされます"},
    {Msg::kNoEqualsText, "no-equals", W, L"text without \"=\": the line is skipped",
     L"\"=\" のない文字列です。この行は読み飛ばされます"},
    {Msg::kBlankBeforeEquals, "blank-before-equals", E, L"blank before \"=\": {0} is no {1} line and is ignored",
     L"\"=\" の前に空白があるため、{0} は {1} の行になりません。この行は無視されます"},
    {Msg::kBlankAfterEquals, "blank-after-equals", W, L"the value of {0} begins with a blank, which is kept",
     L"{0} の値が空白で始まっています。この空白は取り除かれず、値の一部になります"},

    {Msg::kSetupNotAHeader, "not-a-header", W, L"{0} is no section header: the lines below still belong to {1}",
     L"{0} はセクションの見出しではありません。この下の行も引き続き {1} の行として読まれます"},
    {Msg::kSetupNotAHeaderNoSection, "not-a-header", W,
     L"{0} is no section header: the lines below still belong to (no section)",
     L"{0} はセクションの見出しではありません。この下の行もどのセクションにも属さず、無視されます"},
    {Msg::kSetupBeforeSection, "before-section", E, L"before the first section header: {0} is ignored",
     L"最初のセクション見出しより前にあるため、{0} は無視されます"},
    {Msg::kCommandsFull, "over-capacity", E, L"[COMMANDS] holds {0} entries; this one is ignored",
     L"[COMMANDS] に書けるのは {0} 行までです。この行は無視されます"},
    {Msg::kKeyOfOtherSection, "wrong-section", E, L"{0} is a key of {1}; in {2} it is ignored",
     L"{0} は {1} のキーです。{2} に書いても無視されます"},
    {Msg::kCommandOutsideCommands, "wrong-section", E, L"command {0} outside [COMMANDS]: ignored in {1}",
     L"コマンド {0} が [COMMANDS] の外にあります。{1} では無視されます"},
    {Msg::kSetupUnknownKey, "unknown-key", E, L"{0} is no key of {1}: the line is ignored",
     L"{0} は {1} のキーではありません。この行は無視されます"},
    {Msg::kListFull, "over-capacity", E, L"more than {0} {1} entries: this one is ignored",
     L"{1} は {0} 件までしか書けません。この行は無視されます"},
    {Msg::kAfterEmptyEntry, "after-empty-entry", E, L"never processed: the empty {0} entry on line {1} ends the list",
     L"{1} 行目の値が空の {0} でリストが終わるため、この行は処理されません"},
    {Msg::kProjectCopyWithoutComma, "missing-comma", E,
     L"PRJCPY= needs SOURCE,DESTINATION: without a \",\" the project copy fails",
     L"PRJCPY= には「コピー元,コピー先」を書きます。\",\" がないため、プロジェクトファイルのコピーは失敗します"},
    {Msg::kBlankAroundCommand, "blank-before-equals", E,
     L"blank around the name: {0} is no command {1}; the entry does nothing",
     L"名前の前後に空白があるため、{0} はコマンド {1} として扱われません。この行は実行されません"},
    {Msg::kKeyInCommands, "wrong-section", E,
     L"{0} is a key of {1}; in [COMMANDS] it is an unknown command and does nothing",
     L"{0} は {1} のキーです。[COMMANDS] に書くと、どのコマンドにも当たらないため実行されません"},
    {Msg::kUnknownCommand, "unknown-command", E, L"unknown command {0}: the entry does nothing",
     L"{0} というコマンドはありません。この行は実行されません"},
    {Msg::kBlankAfterCommand, "blank-after-equals", W, L"the arguments of {0} begin with a blank, which is kept",
     L"{0} の引数が空白で始まっています。この空白は取り除かれず、引数の一部になります"},
    {Msg::kCopyMacroWithoutComma, "missing-comma", E,
     L"Copy without \",\": the macro form needs SOURCE,DESTINATION; the copy fails",
     L"Copy に \",\" がありません。マクロを使う書き方では「コピー元,コピー先」が必要です。コピーは失敗します"},
    {Msg::kCopyAWithoutComma, "missing-comma", E,
     L"CopyA without \",\": SOURCE,DESTINATION are both empty; the append fails",
     L"CopyA に \",\" がありません。コピー元もコピー先も空になり、追加は失敗します"},
    {Msg::kVmnuWithoutComma, "missing-comma", E, L"Vmnu without \",\": nothing happens, not even the copy",
     L"Vmnu に \",\" がありません。ファイルのコピーもショートカットの作成も行われません"},
    {Msg::kIniWithoutComma, "missing-comma", E, L"Ini without \",\": N,KEY,VALUE needs two commas; nothing is written",
     L"Ini の \",\" が足りません。「番号,キー,値」には \",\" が 2 つ必要です。何も書き込まれません"},
    {Msg::kDelIniWithoutComma, "missing-comma", E, L"DelIni without \",\": N,KEY needs a comma; nothing is removed",
     L"DelIni に \",\" がありません。「番号,キー」には \",\" が必要です。何も削除されません"},
    {Msg::kExecFolderInArguments, "exec-folder-in-arguments", E,
     L"the arguments of Exec hold {0}: the folder that Exec makes current ends inside the arguments, so the "
     L"command fails (ホルダ…に移動できません。)",
     L"Exec の引数に {0} があります。Exec は、コマンドライン全体の最後の \"\\\" または \":\" までをフォルダとみなして"
     L"そこへ移動するため、このコマンドは \"ホルダ…に移動できません。\" で失敗します"},
    {Msg::kBadSearch, "bad-search", E, L"Search={0} does nothing: the values are Drive, Holder and All",
     L"Search={0} は無効です（書ける値は Drive、Holder、All）。検索方法は変わりません"},
    {Msg::kBadHolderCheck, "bad-holdercheck", E, L"HolderCheck={0} does nothing: only Y checks the install folder",
     L"HolderCheck={0} は無効です。インストール先フォルダの有無を確かめるのは Y のときだけです"},
    {Msg::kBadDiskSpace, "bad-diskspace", E,
     L"DiskSpace={0} is no whole number from -2147483648 to 2147483647: it counts as 0 and the check always passes",
     L"DiskSpace={0} は -2147483648 から 2147483647 までの整数ではありません。0 とみなされるため、"
     L"このチェックは必ず通ります"},
    {Msg::kNegativeDiskSpace, "negative-diskspace", E,
     L"DiskSpace={0} is negative: free space is never below it, so the check always passes",
     L"DiskSpace={0} は負の値です。空き領域がこれより少ないドライブはないため、このチェックは必ず通ります"},
    {Msg::kMacroInCheck, "macro-in-check", E, L"{0} target {1}: check values are not expanded, \"$\" stays as written",
     L"チェックコマンドの値ではパスマクロが置き換えられないため、{0} の対象 {1} は書いたとおりの文字列で探されます"},
    {Msg::kUnknownMacro, "unknown-macro", W, L"\"$\" at column {0} starts no path macro and stays as written",
     L"{0} 文字目の \"$\" はパスマクロではないため、置き換えられずにそのまま残ります"},
    {Msg::kChNotExpanded, "macro-not-expanded", E, L"$CH is not expanded in command entries and stays as written",
     L"コマンドの行では $CH は置き換えられず、そのまま残ります"},
    {Msg::kPyxeMacroNotExpanded, "macro-not-expanded", E,
     L"{0} is not expanded in PRJCPY= and EXECPYXE= and stays as written",
     L"PRJCPY= と EXECPYXE= では {0} は置き換えられず、そのまま残ります"},
    {Msg::kMacroWithoutPyxe, "macro-without-pyxe", E,
     L"$M has a value only in a list with a [PYXE] section; here it stays as written",
     L"$M が置き換えられるのは [PYXE] セクションのあるリストだけです。このリストではそのまま残ります"},
    {Msg::kMissingSource, "missing-file", E, L"{0} source {1} is not in the setup list's folder",
     L"{0} のコピー元 {1} がセットアップフォルダにありません"},
    {Msg::kSourceClimbsOut, "outside-medium", E,
     L"{0} source {1} climbs above the medium root with \"..\": nothing outside the medium is looked for",
     L"{0} のコピー元 {1} は \"..\" で媒体のルートより上を指しています。媒体の外は検査しません"},

    {Msg::kLauncherNotAHeader, "not-a-header", W, L"{0} is no section header and changes nothing",
     L"{0} はセクションの見出しとして扱われません。セクションは切り替わりません"},
    {Msg::kExecBeforeSection, "exec-before-section", E, L"EXEC= before the first command section never runs",
     L"最初のコマンドセクションより前の EXEC= は実行されません"},
    {Msg::kLauncherBeforeSection, "before-section", E, L"before [INIT]: {0} is ignored",
     L"[INIT] より前にあるため、{0} は無視されます"},
    {Msg::kNoLog, "no-log", E,
     L"no LOG= in [INIT]: the setup engine gets no result file and every setup step fails",
     L"[INIT] に LOG= がありません。セットアップエンジンに結果ファイルが渡されず、セットアップはすべて"
     L"失敗します"},
    {Msg::kInitNotRead, "init-not-read", E, L"{0} after a command section is never read",
     L"コマンドセクションより後ろにある {0} は読まれません"},
    {Msg::kValueMatchesNothing, "value-matches-nothing", E, L"{0}{1} matches nothing ({2}): the line has no effect",
     L"{0}{1} は有効な値ではありません（書ける値は {2}）。この行は無視されます"},
    {Msg::kExecBlankAfterEquals, "blank-after-equals", W,
     L"the command line of EXEC= begins with a blank, which is kept",
     L"EXEC= のコマンドラインが空白で始まっています。この空白は取り除かれず、コマンドラインの一部になります"},
    {Msg::kSetupEntryFieldsSkipped, "setup-entry-fields", E,
     L"with MENTE=Y a maintenance setup entry needs the button number and key name (fields 2 and 3): no drive is "
     L"found and the entry is skipped",
     L"MENTE=Y のときは、メンテインストールのセットアップエントリにボタン番号とキー名（2 番目と 3 番目の"
     L"項目）が必要です。インストール先のドライブが見つからず、このエントリは実行されません"},
    {Msg::kMissingSetupList, "missing-setup-list", E, L"no Stagehand.lst beside {0}: the setup engine stops at once",
     L"{0} と同じフォルダに Stagehand.lst がありません。セットアップエンジンはすぐに終了します"},
    {Msg::kExecKeyInInit, "wrong-section", E, L"{0} does nothing in [INIT]",
     L"{0} は [INIT] に書いても効果がありません"},
    {Msg::kInitKeyInCommandSection, "wrong-section", E, L"{0} does nothing in a command section",
     L"{0} はコマンドセクションに書いても効果がありません"},
    {Msg::kUnknownInitKey, "unknown-key", E, L"{0} is no key of [INIT]: the line is ignored",
     L"{0} は [INIT] のキーではありません。この行は無視されます"},
    {Msg::kUnknownCommandSectionKey, "unknown-key", E, L"{0} is no key of a command section: the line is ignored",
     L"{0} はコマンドセクションのキーではありません。この行は無視されます"},
    {Msg::kMissingProgram, "missing-file", E, L"program {0} is not on the medium",
     L"プログラム {0} が媒体にありません"},
    {Msg::kMissingSetupProgram, "missing-file", E, L"setup program {0} is not on the medium",
     L"セットアップエンジン {0} が媒体にありません"},
    {Msg::kProgramNotRelative, "outside-medium", E,
     L"program path {0} is not relative to the medium root: the launcher puts the medium drive in front of it; "
     L"nothing outside the medium is looked for",
     L"プログラムのパス {0} は媒体のルートからの相対パスではありません。ランチャーはこのパスの前に媒体のドライブを"
     L"付けて起動します。媒体の外は検査しません"},
    {Msg::kProgramClimbsOut, "outside-medium", E,
     L"program path {0} climbs above the medium root with \"..\": the launcher reads it from the root of the "
     L"medium drive; nothing outside the medium is looked for",
     L"プログラムのパス {0} は \"..\" で媒体のルートより上を指しています。ランチャーはこのパスを媒体の"
     L"ドライブのルートから読みます。媒体の外は検査しません"},
    {Msg::kUnclosedQuote, "unclosed-quote", E,
     L"the double quote that opens the program path of EXEC= is not closed: the launcher cannot start the program",
     L"EXEC= のプログラムのパスを囲む \" が閉じていません。ランチャーはこのプログラムを起動できません"},

    {Msg::kBackupTakesInstallRecord, "backup-install-record", W,
     L"BACKUP= {0} takes the install record Version.dat: restoring the archive brings back the old version's "
     L"record beside the new version's files; name the data files instead",
     L"BACKUP= {0} はインストール記録 Version.dat も退避します。退避書庫から戻すと、新しいバージョンの"
     L"ファイルの横に古いバージョンの記録が戻ります。データのファイルを名前で書いてください"},
    {Msg::kMaintenanceMissesFolder, "maintenance-misses-folder", W,
     L"setup folder {0} runs in the new install but in no [COMMAND2] entry: the maintenance install leaves it at "
     L"the old version, and what it adds to a file that another folder's maintenance copies again is lost; add "
     L"{1} to [COMMAND2]",
     L"セットアップフォルダ {0} は新規インストールでは実行されますが、[COMMAND2] のエントリがありません。"
     L"メンテインストールではこのフォルダは古いバージョンのまま残り、ほかのフォルダのメンテインストールが"
     L"コピーし直すファイルにこのフォルダが加えた内容は失われます。[COMMAND2] に {1} を加えてください"},
    {Msg::kEditionMaintenanceRequired, "edition-maintenance-required", W,
     L"setup folder {0} is installed by [COMMAND3] (the prefectural edition) only, but its maintenance entry has "
     L"the required mark \"1\": on a PC of the other edition no drive is found and the maintenance install "
     L"fails (\"10\"); write \"0\" in field 4 so that such PCs skip it",
     L"セットアップフォルダ {0} は [COMMAND3]（都道府県版）でだけインストールされますが、メンテインストールの"
     L"エントリの 4 番目の項目が \"1\" です。保険者版のパソコンではドライブが見つからず、メンテインストールが"
     L"失敗します（\"10\"）。4 番目の項目を \"0\" にすると、そのパソコンでは飛ばされます"},
    {Msg::kExecOnRolloutMedium, "exec-not-silent", W,
     L"a medium for roll-out (it holds deploy\\install.cmd): the unattended install starts {0} too and waits for "
     L"it without a time limit; it must run silently itself (no window, no question), or the run hangs until the "
     L"deployment system stops it",
     L"一括配布に使う媒体です（deploy\\install.cmd があります）。無人実行でも {0} が起動され、ランチャーはその"
     L"終わりを時間の制限なく待ちます。このプログラム自身が画面を出さず、何も尋ねずに終わるものでなければ、構成"
     L"マネージャーや Intune が打ち切るまでインストールは終わりません"},
};
static_assert(std::size(kMessages) == static_cast<std::size_t>(Msg::kCount), "one entry per message");

constexpr bool InOrder() {
  for (std::size_t i = 0; i < std::size(kMessages); ++i)
    if (kMessages[i].id != static_cast<Msg>(i)) return false;
  return true;
}
static_assert(InOrder(), "entries in the order of Msg");

constexpr char kUsageEn[] =
    "usage: lstcheck [--stagehand | --doorman] [--medium DIR] [--no-program-files] [--json] [--lang ja|en] "
    "[LIST...]\n"
    "       lstcheck --settings VARNEL.INI [--lang ja|en]\n"
    "       lstcheck --write-manifest DIR\n"
    "  LIST is a Stagehand.lst or Doorman.lst (recognised by name, or by --stagehand / --doorman).\n"
    "  --medium DIR  the install medium: look for the files the lists name; without LIST, check\n"
    "                DIR's Doorman.lst and the Stagehand.lst beside each setup engine it names.\n"
    "  --no-program-files  do not look for .EXE and .DLL files (a medium that holds only its lists).\n"
    "  --json        one JSON object per finding and line.\n"
    "  --lang ja|en  the language of the output; by default the user's display language\n"
    "                (on Linux the locale: LC_ALL, LC_MESSAGES, LANG).\n"
    "  --settings VARNEL.INI  print the product settings file with its values decoded.\n"
    "  --write-manifest DIR  write DIR\\Medium.manifest: every file of the medium with its size and\n"
    "                SHA-256 (the remover of DEL=Y deletes only those); run it when the medium is complete.\n"
    "Exit code: 0 no findings, 1 warnings only, 2 errors, 3 usage error or a file that cannot be opened.\n";

constexpr char kUsageJa[] =
    "使い方: lstcheck [--stagehand | --doorman] [--medium フォルダ] [--no-program-files] [--json] "
    "[--lang ja|en] [リスト...]\n"
    "        lstcheck --settings VARNEL.INI [--lang ja|en]\n"    "        lstcheck --write-manifest フォルダ\n"
    "  リスト        Stagehand.lst または Doorman.lst。種類はファイル名で判断します。別の名前の\n"
    "                ファイルには --stagehand か --doorman を付けてください。\n"
    "  --medium フォルダ  インストール媒体のフォルダ。リストに書いたファイルが媒体にそろっているかも\n"
    "                確かめます。リストを指定しなければ、このフォルダの Doorman.lst と、そこに書いた\n"
    "                各セットアップエンジンと同じフォルダの Stagehand.lst を検査します。\n"
    "  --no-program-files  .EXE と .DLL は探しません（プログラムを置く前の、リストだけの媒体を\n"
    "                検査するとき）。\n"
    "  --json        指摘を 1 件につき 1 行の JSON で出力します。\n"
    "  --lang ja|en  表示の言語。指定しなければ Windows の表示言語に合わせます（Linux ではロケールの\n"
    "                LC_ALL、LC_MESSAGES、LANG）。\n"
    "  --settings VARNEL.INI  製品設定ファイルの内容を、値を復号して表示します。\n"
    "  --write-manifest フォルダ  媒体のすべてのファイルを大きさと SHA-256 とともに\n"
    "                フォルダ\\Medium.manifest に書きます（DEL=Y の削除プログラムはこれに載ったファイルだけを\n"
    "                削除します）。媒体の中身が決まった最後に実行します。\n"
    "終了コード: 0 指摘なし、1 警告だけ、2 エラーあり、3 使い方の誤りまたはファイルを開けない。\n";

bool StartsWithJa(const char* value) { return value[0] == 'j' && value[1] == 'a'; }

}  // namespace

const MessageEntry& EntryOf(Msg id) { return kMessages[static_cast<std::size_t>(id)]; }

std::span<const MessageEntry> AllMessages() { return kMessages; }

std::wstring Fill(std::wstring_view pattern, std::initializer_list<Arg> args, Lang lang) {
  std::wstring out;
  // One pass, so that a "{1}" inside a list's text is never replaced.
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == L'{' && i + 2 < pattern.size() && pattern[i + 2] == L'}' && pattern[i + 1] >= L'0' &&
        pattern[i + 1] <= L'9') {
      const std::size_t n = static_cast<std::size_t>(pattern[i + 1] - L'0');
      if (n < args.size()) {
        const Arg& arg = args.begin()[n];
        out += lang == Lang::kJa ? arg.ja : arg.en;
        i += 2;
        continue;
      }
    }
    out += pattern[i];
  }
  return out;
}

std::string_view UsageText(Lang lang) { return lang == Lang::kJa ? kUsageJa : kUsageEn; }

std::string UnknownListKindText(const std::string& file, Lang lang) {
  if (lang == Lang::kJa)
    return "lstcheck: " + file +
           ": ファイル名が Stagehand.lst でも Doorman.lst でもありません。--stagehand か --doorman を付けてください\n";
  return "lstcheck: " + file + ": not named Stagehand.lst or Doorman.lst; give --stagehand or --doorman\n";
}

std::string CannotOpenText(const std::string& file, Lang lang) {
  return "lstcheck: " + file + (lang == Lang::kJa ? ": ファイルを開けません\n" : ": cannot be opened\n");
}

const char* SeverityWord(Severity severity, Lang lang) {
  if (lang == Lang::kJa) return severity == Severity::kError ? "エラー" : "警告";
  return severity == Severity::kError ? "error" : "warning";
}

Lang LanguageOfLocale(const char* lcAll, const char* lcMessages, const char* lang) {
  for (const char* value : {lcAll, lcMessages, lang})
    if (value != nullptr && value[0] != '\0') return StartsWithJa(value) ? Lang::kJa : Lang::kEn;
  return Lang::kEn;
}

}  // namespace lstcheck
