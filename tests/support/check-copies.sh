#!/usr/bin/env bash
# Fails when a program copied beside a test is not its build output:  check-copies.sh LIST
# LIST holds one "BUILD_OUTPUT<TAB>COPY" a line (written by varnel_programs_beside).
set -uo pipefail
list=${1:?usage: check-copies.sh LIST}
status=0
while IFS=$'\t' read -r built copy; do
  [ -n "$built" ] || continue
  if ! cmp -s -- "$built" "$copy"; then
    echo "check-copies: $copy is not the program just built ($built); build the test's target" >&2
    status=1
  fi
done <"$list"
[ $status -eq 0 ] && echo "check-copies: $(grep -c . "$list") copies are their build outputs"
exit $status
