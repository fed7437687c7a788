#!/usr/bin/env bash
# Runs a program for ctest and passes only when both its exit code and its output are as expected:
#   expect-output.sh EXIT_CODE TEXT PROGRAM [ARGS...]
# TEXT must appear as it is (no pattern) in what the program writes to stdout or stderr.
set -uo pipefail
want=${1:?usage: expect-output.sh EXIT_CODE TEXT PROGRAM [ARGS...]}
text=${2:?usage: expect-output.sh EXIT_CODE TEXT PROGRAM [ARGS...]}
shift 2
# The output goes to a file, not a pipe: the run ends when the program does, even when something it
# started lives on with its standard handles.
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$@" >"$out" 2>&1 </dev/null
code=$?
cat "$out"
status=0
if [ "$code" -ne "$want" ]; then
  echo "expect-output: exit code $code, expected $want" >&2
  status=1
fi
if ! tr -d '\r' <"$out" | grep -qF -- "$text"; then
  echo "expect-output: the output lacks: $text" >&2
  status=1
fi
exit $status
