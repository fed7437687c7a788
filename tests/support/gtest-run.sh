#!/usr/bin/env bash
# Runs one GoogleTest program for ctest and makes a skipped case visible:
#   gtest-run.sh [--stop-after=SECONDS] [EMULATOR...] PROGRAM [ARGS...]
# A failure stays a failure. When every case that ran passed but some were skipped, the names and
# reasons of the skipped cases are printed and the exit code is 77, which ctest reports as a skip
# (SKIP_RETURN_CODE) instead of counting the program as passed.
# --stop-after ends the program a little before ctest's time limit: ctest kills the wrapper
# outright, and what the program printed (the case that hung) would be lost with it. A Windows
# program (run through wine-run.sh) has the stacks of its threads printed first.
set -uo pipefail
stop_after=""
case ${1-} in --stop-after=*) stop_after=${1#--stop-after=}; shift;; esac
log=$(mktemp)
stopped=$log.stopped
stacks=$log.stacks
trap 'rm -f "$log" "$stopped" "$stacks"' EXIT
# The output goes to a file, not a pipe: the run ends when the program does, even when something it
# started lives on with its standard handles. Stopped by ctest (time limit), it shows what was written.
"$@" >"$log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null; cat "$log"; exit 143' TERM INT
watchdog=""
if [ -n "$stop_after" ]; then
  (
    exec </dev/null >/dev/null 2>&1
    # A wait without a child process, so that nothing of the watchdog outlives it.
    read -r -t "$stop_after" <> <(:)
    : >"$stopped"
    case $1 in *wine-run.sh) timeout 40 "$1" "$2" winedbg --command "bt all" >"$stacks" 2>&1;; esac
    kill "$pid"
    read -r -t 5 <> <(:)
    kill -KILL "$pid"
  ) &
  watchdog=$!
fi
wait "$pid"
status=$?
trap - TERM INT
[ -n "$watchdog" ] && kill "$watchdog" 2>/dev/null
cat "$log"
if [ -e "$stopped" ]; then
  # Only the test's own programs: the prefix's services are of no interest.
  awk '/^Backtracing for thread/ { keep = ($0 !~ /C:\\windows\\/) } keep' "$stacks" 2>/dev/null
  echo "gtest-run: stopped after $stop_after s: the program did not end in time (the last case started above did not end)" >&2
  exit 1
fi
[ "$status" -eq 0 ] || exit "$status"
# A program that ends with 0 before GoogleTest's closing summary did not run its cases to the end
# (its process was replaced or ended from outside): not a pass.
if ! tr -d '\r' <"$log" | grep -qE '^\[  PASSED  \] [0-9]+ tests?\.'; then
  echo "gtest-run: the program ended with 0 before GoogleTest's summary: its cases did not all run" >&2
  exit 1
fi
# GoogleTest prints each skipped case twice: at the case ("[  SKIPPED ] Suite.Case (N ms)") and in
# the closing list; the reason is in the lines just above the first.
skipped=$(grep -B2 -E '^\[  SKIPPED \] [^ ]+ \([0-9]+ ms\)' "$log" | grep -v '^--$')
if [ -n "$skipped" ]; then
  echo
  name=""
  for a in "$@"; do case $a in *.exe|*_test) name=$(basename "$a");; esac; done
  echo "gtest-run: $name: skipped cases (reason above each name):"
  echo "$skipped" | tr -d '\r' | grep -v '^$' | sed "s/^/gtest-run: $name:   /"
  exit 77
fi
exit 0
