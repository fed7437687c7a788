#!/usr/bin/env bash
# The main job: lays the sample install medium, with the built programs, into a fresh Wine prefix
# and operates Doorman on it as a person would (a new install in the insurer edition, a
# maintenance install, then the prefectural edition on the same PC), under Xvfb with no input; then prints what happened. A third flow installs
# the medium unattended on another fresh prefix, as a deployment system would: cmd /c runs the
# kit's wrapper deploy\install.cmd from the medium, and its exit code and Doorman's deploy log
# are printed.
#
#   bash samples/main-job.sh [BUILD]      BUILD: a Windows build tree (default build/windows), built
#
# Everything of the demo lives in BUILD/demo: the prefix (made by tests/support/harness.sh; its
# first state is kept in BUILD/demo/pristine and copied afresh for every run), the medium as the
# CD-ROM drive E:, the second fixed drive D:, and the screenshots. Exit code 0 when the three flows
# ran to their end and left what the medium's README says they leave.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build/windows}" && pwd)
demo=$build/demo
harness=$root/tests/support/harness.sh

say() { printf '%s\n' "$*"; }
die() { say "main job: $*" >&2; exit 1; }

# ---- the release kit and the medium's CD image, made as an administrator makes them
demo_exe=$build/samples/demo/medium_demo.exe
[ -f "$demo_exe" ] || die "not built in $build: samples/demo/medium_demo.exe (build first: cmake --build $build)"
kit=$build/kit
rm -rf "$kit"
cmake --install "$build" --prefix "$kit" >"$build/kit-install.log" 2>&1 ||
  { cat "$build/kit-install.log" >&2; die "cmake --install $build failed"; }
signing=$(grep '^kit: ' "$build/kit-install.log" || true)  # whether the kit was signed
(cd "$build" && cpack --config CPackConfig.cmake >/dev/null) || die "cpack failed"
zip=$(ls "$build"/package/varnel-installer-*-win64.zip)
mkdir -p "$demo"
iso=$demo/medium.iso
bash "$root/scripts/medium.sh" --volume VARNEL520 "$kit/sample-medium" "$iso" "$kit" | sed 's/^/main job: /'

# ---- a fresh prefix: the harness's first state, kept once and copied for each run
stop_demo() {
  [ -d "$demo/harness" ] && bash "$harness" stop "$demo" >/dev/null 2>&1
  mountpoint -q "$demo/drives/e" 2>/dev/null && umount "$demo/drives/e"
  [ -d "$demo/cd" ] && chmod -R u+w "$demo/cd"
  true
}
stop_demo
trap stop_demo EXIT
export WINEPREFIX=$demo/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" LC_ALL=ja_JP.UTF-8
rm -rf "$demo/wineprefix" "$demo/drives" "$demo/screenshots" "$demo/cd"
stamp="$(sha256sum "$harness" | cut -c1-16) $(wine --version 2>/dev/null)"
if [ -d "$demo/pristine" ] && [ "$(cat "$demo/pristine.stamp" 2>/dev/null)" = "$stamp" ]; then
  cp -a "$demo/pristine" "$demo/wineprefix"
  mkdir -p "$demo/drives/d" "$demo/drives/e"
  say "main job: fresh Wine prefix $demo/wineprefix (copied from $demo/pristine)"
else
  say "main job: making the Wine prefix once (kept in $demo/pristine for later runs)..."
  rm -rf "$demo/pristine" "$demo/pristine.stamp"
  bash "$harness" ensure "$demo" >/dev/null
  wineserver -w
  cp -a "$demo/wineprefix" "$demo/pristine"
  printf '%s\n' "$stamp" >"$demo/pristine.stamp"
fi
display=$(bash "$harness" ensure "$demo")
export DISPLAY=$display
# The workstation of the sample: C: (system) and a second fixed drive D:, with the medium in the
# CD-ROM drive E:. The harness's other drives do not belong to it.
workstation() {
  rm -f "$WINEPREFIX/dosdevices/"{f:,n:,s:,t:}
  printf '[PYXEV6]\r\nProgramPath=C:\\PYXE\\\r\n' >"$WINEPREFIX/drive_c/windows/Wpyxe.ini"
  mkdir -p "$WINEPREFIX/drive_c/VarnelDemo"
}
workstation
drive_c=$WINEPREFIX/drive_c

# ---- the image in the CD-ROM drive E:, the PYXE settings file in the Windows folder
# The image is mounted read-only; where the kernel cannot mount it, its files are extracted and
# the folder bound read-only over E: (or, without root, made read-only).
medium=$demo/drives/e
mkdir -p "$medium"
if mount -o loop,ro "$iso" "$medium" 2>/dev/null; then
  how="the image mounted read-only"
else
  rm -rf "$demo/cd"
  xorriso -osirrox on -indev "$iso" -extract / "$demo/cd" >/dev/null 2>&1 || die "xorriso could not read $iso"
  if mount --bind "$demo/cd" "$medium" 2>/dev/null && mount -o remount,ro,bind "$medium" 2>/dev/null; then
    how="the image's files extracted and bound read-only"
  else
    mountpoint -q "$medium" && umount "$medium"
    rmdir "$medium" && ln -s "$demo/cd" "$medium"
    chmod -R a-w "$demo/cd"
    how="the image's files extracted into a read-only folder"
  fi
fi
cp "$demo_exe" "$drive_c/VarnelDemo/medium_demo.exe"

demo_run() { timeout -k 10 900 wine 'C:\VarnelDemo\medium_demo.exe' "$@" 9>&-; }

say "main job: release kit $kit, zip $zip"
[ -n "$signing" ] && say "main job: $signing"
say "main job: CD image $iso in E:\\ ($how)"
say "main job: display $DISPLAY"
say
set +e
demo_run run 'E:\' 'C:\VarnelDemo\shots' 'C:\VarnelDemo'
run_status=$?
set -e
wineserver -w 9>&- || true

# ---- what happened
ok=$run_status
section() { say; say "---- $*"; }
tree_of() {  # a Windows folder under drive_c, as a tree with sizes
  local unix=$drive_c/$1
  if [ ! -d "$unix" ]; then say "  C:\\$1\\: missing"; return; fi
  say "  C:\\$1\\"
  (cd "$unix" && find . -mindepth 1 -printf '%P\t%y\t%s\n' | LC_ALL=C sort) |
    while IFS=$'\t' read -r path type size; do
      local depth=${path//[^\/]/} name=${path##*/}
      local indent; indent=$(printf '%*s' $((2 * ${#depth} + 4)) '')
      if [ "$type" = d ]; then say "$indent$name\\"; else printf '%s%-24s %8s bytes\n' "$indent" "$name" "$size"; fi
    done
}
find_ci() { find "$1" -maxdepth 1 -iname "$2" -print -quit 2>/dev/null; }

say
say "==================== What happened ===================="
section "Result codes (launcher's result file, section [Cond]; below \"10\" counts as success)"
demo_run report results 'C:\VarnelDemo' || ok=1
section "Installed files"
tree_of VARNEL
tree_of VORNICK_SYS
section "Shortcuts (read through the shell's link object)"
demo_run report shortcuts || ok=1
section "Product settings file C:\\VORNICK_SYS\\Varnel.ini, decoded"
demo_run report settings 'C:\VORNICK_SYS\Varnel.ini' || ok=1
section "Backup archive (lhasa -l)"
backup=$(find_ci "$drive_c/VORNICK_SYS" VNBK0520.EXE)
if [ -z "$backup" ]; then
  say "  C:\\VORNICK_SYS\\VNBK0520.EXE: missing"
  ok=1
elif command -v lhasa >/dev/null; then
  say "  C:\\VORNICK_SYS\\${backup##*/} ($(stat -c %s "$backup") bytes, self-extracting):"
  lhasa -l "$backup" 2>&1 | sed 's/^/    /' || ok=1
else
  say "  C:\\VORNICK_SYS\\${backup##*/} is there; install lhasa to list it (bash scripts/deps.sh)"
fi

# What the medium's README says the two installs leave behind.
section "Checks (what the medium's README says the installs leave, and what the screen showed)"
check() {  # description, then a command that must succeed
  local what=$1; shift
  if "$@"; then say "  ok    $what"; else say "  WRONG $what"; ok=1; fi
}
there() { [ -n "$(find_ci "$drive_c/$1" "$2")" ]; }
absent() { ! there "$@"; }
for f in README.TXT VARNEL.CFG CODES.DAT VMENU.EXE VARNEL.PRJ Version.dat; do
  check "C:\\VARNEL\\$f installed" there VARNEL "$f"
done
for f in POSTINST.EXE WORK Stagehand.log; do check "no C:\\VARNEL\\$f left" absent VARNEL "$f"; done
check "C:\\VORNICK_SYS\\VARNEL.DEF installed" there VORNICK_SYS VARNEL.DEF
# Once per install of the body: new install, maintenance install, prefectural new install.
check "C:\\VARNEL\\POSTINST.LOG written by the post-install program (three times)" \
  test "$(grep -ac . "$(find_ci "$drive_c/VARNEL" POSTINST.LOG)" 2>/dev/null)" = 3
# The prefectural edition last: the body's 5 codes copied anew, the 2 prefectural ones appended.
check "CODES.DAT holds its 5 lines and the 2 prefectural ones" \
  test "$(grep -ac . "$(find_ci "$drive_c/VARNEL" CODES.DAT)" 2>/dev/null)" = 7
check "C:\\VARNEL\\PREF.TXT installed (prefectural edition)" there VARNEL PREF.TXT
check "Version.dat records the prefectural module ([pref] ver=5.20)" \
  bash -c 'tr -d "\r" <"$1" | grep -aqx "\[pref\]"' _ "$(find_ci "$drive_c/VARNEL" Version.dat)"
local_last=$(tr -d '\r\032' <"$medium/SETUP/LOCAL.CFG" | grep -a . | tail -n1)
check "VARNEL.CFG ends with the local part" \
  bash -c 'tr -d "\r\032" <"$1" | grep -a . | tail -n1 | LC_ALL=C grep -aqxF -- "$2"' _ \
  "$(find_ci "$drive_c/VARNEL" VARNEL.CFG)" "$local_last"
if [ -f "$drive_c/VarnelDemo/screen-checks.txt" ]; then
  sed 's/^/  /' "$drive_c/VarnelDemo/screen-checks.txt"
  grep -q '^WRONG' "$drive_c/VarnelDemo/screen-checks.txt" && ok=1
fi
prj=$(find_ci "$drive_c/VARNEL" VARNEL.PRJ)
has_line() { [ -n "$1" ] && tr -d '\r' <"$1" | LC_ALL=C grep -aqxF -- "$2"; }
check "VARNEL.PRJ: MAIN=C:\\VORNICK_SYS\\VARNEL.MDB (\$TS)" has_line "$prj" 'MAIN=C:\VORNICK_SYS\VARNEL.MDB'
check "VARNEL.PRJ: CLIENT=C:\\VARNEL (\$KL from Varnel.ini, maintenance install)" has_line "$prj" 'CLIENT=C:\VARNEL'
check "VARNEL.PRJ: [OTHER] kept as written" has_line "$prj" 'SAMPLE=$I\VARNEL.MDB'

section "Screenshots"
shots=$demo/screenshots
mkdir -p "$shots"
converter=$(command -v convert || true)
for bmp in "$drive_c/VarnelDemo/shots"/*.bmp; do
  [ -e "$bmp" ] || continue
  name=$(basename "$bmp" .bmp)
  if [ -n "$converter" ] && convert "$bmp" "$shots/$name.png" 2>/dev/null; then :; else cp "$bmp" "$shots/$name.bmp"; fi
done
say "  saved in $shots:"
(cd "$shots" && ls -1) | sed 's/^/    /'

form_time=$(sed -n 's/^form //p' "$drive_c/VarnelDemo/timings.txt" 2>/dev/null | tr -d '\r')

# ---- the third flow: an unattended new install on a fresh PC through the roll-out wrapper
say
say "==================== Unattended install through the wrapper ===================="
wineserver -k 9>&- 2>/dev/null || true
wineserver -w 9>&- 2>/dev/null || true
rm -rf "$WINEPREFIX" "$demo/drives/d"
cp -a "$demo/pristine" "$WINEPREFIX"
mkdir -p "$demo/drives/d"
workstation
wrapper='E:\deploy\install.cmd'
# A relative /log: lands in the folder of the default deploy log, which the launcher makes itself.
deploy_log='varnel-demo.log'
say "main job: a fresh Wine prefix again (copied from $demo/pristine), the same medium in E:"
say "main job: cmd /c $wrapper /edition:insurer /log:$deploy_log"
# Every window mapped on the display while the install runs is noted (the root window aside):
# there must be none.
windows_seen=$demo/windows-seen.txt
: >"$windows_seen"
root_window=$(printf '%d' "$(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')")
( while :; do
    for id in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
      [ "$id" = "$root_window" ] && continue
      echo "window $id \"$(xdotool getwindowname "$id" 2>/dev/null)\"" >>"$windows_seen"
    done
    sleep 0.3
  done ) 9>&- &
watcher=$!
started=$(date +%s%N)
set +e
(cd "$drive_c" && timeout -k 10 900 wine cmd /c "$wrapper" /edition:insurer "/log:$deploy_log" 9>&-)
unattended_code=$?
set -e
ended=$(date +%s%N)
wineserver -w 9>&- || true
kill "$watcher" 2>/dev/null; wait "$watcher" 2>/dev/null || true
tenths=$(( (ended - started) / 100000000 ))
unattended_time="$((tenths / 10)).$((tenths % 10))"
say "main job: exit code $unattended_code (after $unattended_time s)"
section "Deploy log C:\\ProgramData\\Varnel\\Logs\\$deploy_log"
log_unix=$drive_c/ProgramData/Varnel/Logs/$deploy_log
if [ -f "$log_unix" ]; then sed '1s/^\xEF\xBB\xBF//; s/\r$//' "$log_unix" | sed 's/^/  /'; else say "  (missing)"; fi
section "Checks (unattended install)"
check "exit code 0 (the final report is the completion)" test "$unattended_code" = 0
check "the deploy log was written" test -s "$log_unix"
for f in README.TXT VARNEL.CFG CODES.DAT VMENU.EXE VARNEL.PRJ Version.dat; do
  check "C:\\VARNEL\\$f installed" there VARNEL "$f"
done
check "C:\\VORNICK_SYS\\VARNEL.DEF installed" there VORNICK_SYS VARNEL.DEF
check "no window was shown on the display" test ! -s "$windows_seen"
[ -s "$windows_seen" ] && sort -u "$windows_seen" | sed 's/^/    seen: /'
section "Time of a new install (insurer edition) on a fresh PC"
# Doorman's own run, from the deploy log's first line to its last (whole seconds); the wall time
# also holds Wine's start in the fresh prefix.
span=$(sed '1s/^\xEF\xBB\xBF//' "$log_unix" 2>/dev/null | tr -d '\r' | grep -aE '^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8} ' |
  sed -n '1{s/^\([^ ]* [^ ]*\).*/\1/p};${s/^\([^ ]* [^ ]*\).*/\1/p}' | while read -r when; do date -d "$when" +%s; done |
  sed -n '1h;${G;s/\n/ /p}' | awk '{print $1 - $2}')
say "  through the forms (operated by the demo, from Doorman's start to its end): ${form_time:-?} s"
say "  unattended through the wrapper: ${span:-?} s by the deploy log ($unattended_time s for cmd /c, Wine's start included)"

say
if [ "$run_status" -ne 0 ]; then
  say "OUTCOME: the run did NOT complete (see the FAILED line above)"
  exit 1
elif [ "$ok" -ne 0 ]; then
  say "OUTCOME: the flows ran, but what they left is not as expected (see above)"
  exit 1
fi
say "OUTCOME: new install (insurer edition), maintenance install, new install (prefectural edition) and unattended install completed on the sample medium"
