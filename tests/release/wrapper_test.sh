#!/usr/bin/env bash
# deploy\install.cmd as a deployment system runs it (cmd /c, from another current folder, under
# Wine with the built DOORMAN.EXE): it starts the DOORMAN.EXE beside it or one folder up with
# /quiet /new and the switches given, and ends with Doorman's exit code; without DOORMAN.EXE it
# says so and ends with 3. Nothing waits: every run has a bound.
#   wrapper_test.sh BUILD SOURCE DOORMAN
set -euo pipefail
build=$(cd "$1" && pwd)
source=$2
doorman=$3
run=$source/tests/support/wine-run.sh
drive_c=$build/wineprefix/drive_c
bash "$run" "$build" cmd /c exit 0 >/dev/null 2>&1 || true  # the prefix exists from here on
root=$drive_c/varnel-wrapper-test
rm -rf "$root"
trap 'rm -rf "$root"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A medium: NAME LAYOUT(root|deploy|alone) [Doorman.lst text]
medium() {
  local dir=$root/$1
  mkdir -p "$dir/deploy"
  case $2 in
    root) cp "$source/deploy/install.cmd" "$dir/install.cmd"; cp "$doorman" "$dir/DOORMAN.EXE" ;;
    deploy) cp "$source/deploy/install.cmd" "$dir/deploy/install.cmd"; cp "$doorman" "$dir/DOORMAN.EXE" ;;
    alone) cp "$source/deploy/install.cmd" "$dir/deploy/install.cmd" ;;
  esac
  [ $# -lt 3 ] || printf '%s' "$3" >"$dir/Doorman.lst"
}
# A list whose guard names the command processor that runs the wrapper: Doorman ends with 1618
# (82 as the host sees it, the low byte) only when the wrapper started the DOORMAN.EXE of this
# medium (one folder up) and the switches reached it (/log:, /edition: refused), as an exit code
# that cmd hands back. /quiet and /new given again are taken once, not refused.
guarded=$(printf '%s\r\n' '[INIT]' 'TITLE=Wrapper test' 'MESS=Wrapper test' 'PG=CMD.EXE' '' \
  '[COMMAND1]' 'EXEC=SETUP\STAGEHAND.EXE 1 Drive 1')
medium root root
medium deploy deploy
medium alone alone
medium guarded deploy "$guarded"

# case: wrapper path (Windows), switches, expected exit code
cases=(
  'C:\varnel-wrapper-test\root\install.cmd||3'
  'C:\varnel-wrapper-test\deploy\deploy\install.cmd||3'
  'C:\varnel-wrapper-test\deploy\deploy\install.cmd|/edition:nonsense|2'
  'C:\varnel-wrapper-test\guarded\deploy\install.cmd|/log:C:\varnel-wrapper-test\guarded.log|82'
  'C:\varnel-wrapper-test\guarded\deploy\install.cmd|/quiet /NEW -quiet /log:C:\varnel-wrapper-test\guarded.log|82'
  'C:\varnel-wrapper-test\guarded\deploy\install.cmd|/new /edition:nonsense|2'
  'C:\varnel-wrapper-test\alone\deploy\install.cmd||3'
)
for c in "${cases[@]}"; do
  IFS='|' read -r wrapper switches want <<<"$c"
  set +e
  # shellcheck disable=SC2086
  (cd "$drive_c" && timeout -k 5 120 bash "$run" "$build" cmd /c "$wrapper" $switches) \
    >"$root.out" 2>"$root.err" </dev/null
  got=$?
  set -e
  [ "$got" -ne 124 ] || fail "$wrapper $switches did not end within 120 s"
  [ "$got" = "$want" ] || fail "$wrapper $switches: exit code $got, not $want ($(tr -d '\r' <"$root.err" | tail -3))"
done
grep -aq 'install.cmd: no DOORMAN.EXE in' "$root.err" || fail "the wrapper without DOORMAN.EXE says nothing"
[ -s "$root/guarded.log" ] || fail "Doorman wrote no log to the /log: path given through the wrapper"
echo "wrapper: ok (${#cases[@]} cases)"
