// Names the checker needs a table for, because no portable loader exposes them: the keys of the
// two lists (to say which section a key belongs to, and for the reference test), the setup list's
// command and check names (the interpreter and the pre-flight pass are Windows-only code) and the
// path macros. Tests compare each table with the loaders' behaviour and with docs/.
#pragma once
#include <string_view>

namespace lstcheck {

inline constexpr std::wstring_view kSetupKeys[] = {
    L"LASTVER=", L"VER=",        L"VERSEC=",     L"TITLE=",  L"MESS=",   L"DRIVE=",  L"HOLDER=",
    L"BACKUPNAME=", L"BACKUPPATH=", L"BACKUP=", L"VMNUICON=", L"SERVER=", L"CLIENT="};
inline constexpr std::wstring_view kPyxeKeys[] = {L"RUNTIME=", L"EXECPYXE=", L"PRJCPY=", L"DELSHORTCUT="};
inline constexpr std::wstring_view kInitKeys[] = {L"TITLE=", L"MESS=", L"START=", L"MENTE=",
                                                  L"LOG=",   L"PG=",   L"DEL="};
inline constexpr std::wstring_view kExecKey = L"EXEC=";

// Command names as documented; the programs compare them ignoring the case of a to z.
inline constexpr std::wstring_view kCommands[] = {L"Copy", L"CopyA",     L"Pause", L"Exec",  L"Delete",
                                                  L"DelHolder", L"Ini", L"DelIni", L"Vmnu"};
inline constexpr std::wstring_view kChecks[] = {L"Search", L"HolderCheck", L"DiskSpace", L"FileCheckY",
                                                L"FileCheckN"};

// The path macros. Command entries expand all but "$CH"; PRJCPY= and EXECPYXE= expand the first
// eight. "$M" has a value only when the list has a [PYXE] section.
inline constexpr std::wstring_view kMacros[] = {L"$DP", L"$D", L"$ID", L"$I", L"$WS", L"$W",
                                                L"$M",  L"$N", L"$KL", L"$CH", L"$TS"};
inline constexpr std::wstring_view kPyxeOnlyMacro = L"$M";

// The known name in table that name equals ignoring the case of a to z, or empty.
template <std::size_t N>
std::wstring_view FindName(const std::wstring_view (&table)[N], std::wstring_view name);

bool EqualsNoCase(std::wstring_view a, std::wstring_view b);

template <std::size_t N>
std::wstring_view FindName(const std::wstring_view (&table)[N], std::wstring_view name) {
  for (std::wstring_view known : table)
    if (EqualsNoCase(known, name)) return known;
  return {};
}

}  // namespace lstcheck
