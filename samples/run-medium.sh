#!/usr/bin/env bash
# Installs the sample medium with Stagehand.exe in an automatic run under Wine and shows what it
# left: run-medium.sh BUILD. Uses its own prefix in BUILD/demo-medium, made fresh each time, so the
# test prefix is not disturbed. The medium goes on the CD-ROM drive E:, the install to C:.
set -euo pipefail
build=$(cd "${1:?usage: run-medium.sh BUILD}" && pwd)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
harness=$here/../tests/support/harness.sh
demo=$build/demo-medium

stagehand=$(find "$build" -name Stagehand.exe -path '*setup/control*' | head -1)
unlha=$(find "$build" -name UNLHA32.DLL -path '*archiver*' | head -1)
program=$(find "$build" -name medium_program.exe | head -1)
if [ -z "$stagehand" ] || [ -z "$program" ]; then
  echo "run-medium: Stagehand.exe or medium_program.exe not built in $build" >&2
  exit 1
fi

"$harness" stop "$demo" >/dev/null 2>&1 || true
rm -rf "$demo"
mkdir -p "$demo"
display=$("$harness" ensure "$demo")
export DISPLAY=$display WINEPREFIX=$demo/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" LC_ALL=ja_JP.UTF-8
trap '"$harness" stop "$demo" >/dev/null 2>&1 || true' EXIT

# The medium on E:, with the binaries it expects.
medium=$demo/drives/e
cp -r "$here/medium/." "$medium/"
cp "$stagehand" "$medium/SETUP/STAGEHAND.EXE"
[ -n "$unlha" ] && cp "$unlha" "$medium/SETUP/UNLHA32.DLL"
cp "$program" "$medium/SETUP/VMENU.EXE"
cp "$program" "$medium/SETUP/POSTINST.EXE"
# On a machine without an earlier installation there is nothing to save and no backup folder yet
# (an operator unticks "退避を行う"); an automatic run cannot untick it, so this copy of the list
# names no backup archive.
iconv -f CP932 -t UTF-8 "$here/medium/SETUP/Stagehand.lst" | grep -v '^BACKUPNAME=' |
  iconv -f UTF-8 -t CP932 >"$medium/SETUP/Stagehand.lst"
# The PYXE runtime's settings file in the Windows folder.
printf '[PYXEV6]\r\nProgramPath=C:\\PYXE\\\r\n' >"$WINEPREFIX/drive_c/windows/Wpyxe.ini"

echo "Installing the sample medium: E:\\SETUP\\STAGEHAND.EXE C:\\ \"C:\\VNRESULT.INI\" 1"
cd "$medium/SETUP"
timeout 180 wine 'E:\SETUP\STAGEHAND.EXE' 'C:\' 'C:\VNRESULT.INI' 1 9>&- || echo "(Stagehand.exe did not end within 180 s)"
wineserver -w 9>&- || true

c=$WINEPREFIX/drive_c
show() { echo "--- $1"; if [ -f "$2" ]; then iconv -f CP932 -t UTF-8 "$2" | tr -d '\r'; else echo "(missing)"; fi; }
show 'Result file C:\VNRESULT.INI' "$c/VNRESULT.INI"
echo "--- C:\\VARNEL\\"; ls -l "$c/VARNEL" 2>/dev/null || echo "(missing)"
show 'C:\VARNEL\Version.dat' "$c/VARNEL/Version.dat"
show 'C:\VARNEL\VARNEL.PRJ' "$c/VARNEL/VARNEL.PRJ"
[ -f "$c/VARNEL/Stagehand.log" ] && show 'C:\VARNEL\Stagehand.log (left by a failed run)' "$c/VARNEL/Stagehand.log"
echo "--- C:\\VORNICK_SYS\\"; ls -l "$c/VORNICK_SYS" 2>/dev/null || echo "(missing)"
show 'C:\VORNICK_SYS\Varnel.ini (values scrambled)' "$c/VORNICK_SYS/Varnel.ini"
