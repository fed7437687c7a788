#!/usr/bin/env bash
# Test harness for the Windows programs: a Wine prefix inside the build tree and an Xvfb display.
#
#   harness.sh ensure BUILD   create the prefix once and start Xvfb when it is not running;
#                             prints the DISPLAY to use
#   harness.sh start BUILD    ensure, then start the prefix's long-lived Wine processes (see
#                             start_wine); what tests use, through wine-run.sh
#   harness.sh stop BUILD     end the prefix's wineserver and the Xvfb this harness started
#
# Drives of the prefix (each a folder of BUILD/drives unless said):
#   C: the prefix's own drive_c      D: second fixed drive     E: CD-ROM    F: removable
#   N: network drive                 S: small tmpfs (root only; for disk-full cases)
#   T: the build tree itself, typed as a CD-ROM so that drive-wide searches pass over it
# Wine's Z: (the host's whole root) is dropped: a fixed drive holding the host would make every
# drive-wide search walk it.
# Windows are not handed to an X window manager (there is none on Xvfb): a managed window that is
# hidden or closed makes Wine wait two seconds for the manager that never answers.
set -euo pipefail

cmd=${1:?usage: harness.sh ensure|start|stop BUILD}
build=$(cd "${2:?usage: harness.sh ensure|start|stop BUILD}" && pwd)
state=$build/harness
prefix=$build/wineprefix
mkdir -p "$state"

export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" LC_ALL=ja_JP.UTF-8

ensure_locale() {
  if ! locale -a 2>/dev/null | grep -qi '^ja_JP.utf-\?8$'; then
    localedef -i ja_JP -f UTF-8 ja_JP.UTF-8 >/dev/null 2>&1 || true
  fi
}

make_prefix() {
  [ -f "$prefix/.varnel-ready-2" ] && return 0
  rm -rf "$prefix"
  wineboot -i >"$state/wineboot.log" 2>&1 9>&- || true
  wineserver -w 9>&-
  mkdir -p "$build/drives"/{d,e,f,n,s}
  local reg=$state/drives.reg
  printf '%s\r\n' 'REGEDIT4' '' '[HKEY_LOCAL_MACHINE\Software\Wine\Drives]' \
    '"d:"="hd"' '"e:"="cdrom"' '"f:"="floppy"' '"n:"="network"' '"s:"="hd"' '"t:"="cdrom"' '' \
    '[HKEY_CURRENT_USER\Software\Wine\WineDbg]' '"ShowCrashDialog"=dword:00000000' '' \
    '[HKEY_CURRENT_USER\Software\Wine\X11 Driver]' '"Managed"="N"' '' >"$reg"
  # The forms ask for the Japanese faces of Windows; the IPA Gothic fonts (Debian's
  # fonts-ipafont-gothic) stand in for them, proportional and fixed, so captions are measured and
  # drawn as on Windows. A UTF-16 file, for the Japanese face names.
  local fonts=$state/fonts.reg map="" face
  for face in "ＭＳ Ｐゴシック=IPAPGothic" "ＭＳ ゴシック=IPAGothic" "MS UI Gothic=IPAPGothic" \
              "MS PGothic=IPAPGothic" "MS Gothic=IPAGothic"; do
    map+="\"${face%%=*}\"=\"${face#*=}\"\r\n"
  done
  { printf '\xff\xfe'
    printf 'Windows Registry Editor Version 5.00\r\n\r\n%s\r\n%b\r\n%s\r\n%b' \
      '[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes]' "$map" \
      '[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]' "$map" | iconv -f UTF-8 -t UTF-16LE
  } >"$fonts"
  # regedit reads the files through Z:, so import before dropping it. Everything that starts Wine
  # happens here, before the drive links: Wine's mount manager lists the drives it finds when it
  # starts, so a drive linked while it runs would be missing from the drive list.
  wine regedit /S "Z:${reg//\//\\}" >>"$state/wineboot.log" 2>&1 9>&-
  wine regedit /S "Z:${fonts//\//\\}" >>"$state/wineboot.log" 2>&1 9>&-
  wineserver -w 9>&-
  # Wine links the user's Desktop, Documents, Downloads, ... to the host's home folder. Tests create
  # shortcuts and files there, so each becomes a folder of the prefix's own; the host is never
  # written. (Wine's menu builder, which mirrors shortcuts onto the host, is switched off above.)
  local link
  for link in "$prefix"/drive_c/users/*/*; do
    if [ -L "$link" ]; then rm -f "$link" && mkdir -p "$link"; fi
  done
  local dd=$prefix/dosdevices
  ln -sfn "$build/drives/d" "$dd/d:"
  ln -sfn "$build/drives/e" "$dd/e:"
  ln -sfn "$build/drives/f" "$dd/f:"
  ln -sfn "$build/drives/n" "$dd/n:"
  ln -sfn "$build" "$dd/t:"
  rm -f "$dd/z:"
  touch "$prefix/.varnel-ready-2"
}

# Wine draws the caption buttons with the Marlett font (the close button is its glyph "r"). Wine's
# own marlett.ttf (Debian's fonts-wine) is not loaded from its data folder in these prefixes, so it
# is put into the prefix's Fonts folder, which Wine always reads; prefixes made earlier get it too.
wine_fonts() {
  local fonts=$prefix/drive_c/windows/Fonts font
  [ -d "$fonts" ] || return 0
  [ -n "$(find "$fonts" -maxdepth 1 -iname marlett.ttf -print -quit)" ] && return 0
  for font in /usr/share/wine/fonts/marlett.ttf /usr/lib/x86_64-linux-gnu/wine/fonts/marlett.ttf \
              /usr/lib/wine/fonts/marlett.ttf; do
    if [ -f "$font" ]; then cp "$font" "$fonts/marlett.ttf" && return 0; fi
  done
  echo "harness: no marlett.ttf (apt-get install fonts-wine); close buttons show as \"r\"" >&2
}

small_drive() {
  local dd=$prefix/dosdevices
  if [ "$(id -u)" = 0 ]; then
    if ! mountpoint -q "$build/drives/s"; then
      # A failed mount is said, not hidden: the disk-full tests then skip, or fail in CI.
      mount -t tmpfs -o size=4m tmpfs "$build/drives/s" 2>"$state/mount.log" ||
        echo "harness: the small drive S: could not be mounted: $(cat "$state/mount.log")" >&2
    fi
    if mountpoint -q "$build/drives/s"; then
      # Relinking on every call would take S: away for a moment from programs running meanwhile
      # (a drive list read then lacks it).
      [ "$(readlink "$dd/s:" 2>/dev/null)" = "$build/drives/s" ] || ln -sfn "$build/drives/s" "$dd/s:"
      return
    fi
  fi
  rm -f "$dd/s:"
}

start_display() {
  if [ -f "$state/xvfb.pid" ] && kill -0 "$(cat "$state/xvfb.pid")" 2>/dev/null; then
    return
  fi
  local n=90
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  setsid Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$state/xvfb.log" 2>&1 </dev/null 9>&- &
  echo $! >"$state/xvfb.pid"
  echo ":$n" >"$state/display"
  for _ in $(seq 1 100); do
    [ -e "/tmp/.X11-unix/X$n" ] && return
    sleep 0.1
  done
  echo "harness: Xvfb did not start (see $state/xvfb.log)" >&2
  exit 1
}

# The wine server, Wine's services (mount manager, plug and play, RPC) and the desktop process
# live on after the program that started them and keep its standard output and error open. Started
# by a test's program, they hold that test's output pipe, and whatever reads it to the end (ctest,
# a capture of the output) waits until they end, that is, until every test of the prefix is done.
# So they are started here, once, with no standard handles of anyone's: a persistent server (it
# stays until `stop`, and Wine's services with it), then a program that needs the desktop, which
# makes Wine boot the prefix's services and start the desktop process before it returns.
start_wine() {
  local code=0
  wineserver -p </dev/null >/dev/null 2>&1 9>&- || code=$?
  # 2: a server of this prefix runs already (started here earlier).
  [ "$code" = 2 ] && return 0
  if [ "$code" != 0 ]; then
    echo "harness: wineserver -p failed ($code)" >&2
    exit 1
  fi
  if ! timeout 120 wine rundll32 user32.dll,GetDesktopWindow </dev/null >"$state/start.log" 2>&1 9>&-; then
    echo "harness: Wine did not start its services and desktop (see $state/start.log)" >&2
    exit 1
  fi
}

case $cmd in
  ensure|start)
    exec 9>"$state/.lock"
    flock 9
    ensure_locale
    start_display
    export DISPLAY=$(cat "$state/display")
    make_prefix
    wine_fonts
    small_drive
    [ "$cmd" = start ] && start_wine
    cat "$state/display"
    ;;
  stop)
    exec 9>"$state/.lock"
    flock 9
    wineserver -k 2>/dev/null || true
    if [ -f "$state/xvfb.pid" ]; then
      kill "$(cat "$state/xvfb.pid")" 2>/dev/null || true
      rm -f "$state/xvfb.pid"
    fi
    if [ "$(id -u)" = 0 ] && mountpoint -q "$build/drives/s" 2>/dev/null; then
      umount "$build/drives/s" 2>/dev/null || true
    fi
    ;;
  *)
    echo "usage: harness.sh ensure|start|stop BUILD" >&2
    exit 2
    ;;
esac
