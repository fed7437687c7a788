#!/usr/bin/env bash
# lhasa (an independent reader) lists, tests and extracts the self-extracting backup archive that
# BackupData makes with the real UNLHA32.DLL, byte-identical to the operator's files. lhasa exits
# 0 when it finds no archive, so every name must appear in the listing.
#   lhasa_reads_backup.sh BUILD TEST_EXE
set -euo pipefail
build=$(cd "$1" && pwd)
test_exe=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$build/drives/d/backupsample
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$root"
"$here/../../support/wine-run.sh" "$build" "$test_exe" --gtest_also_run_disabled_tests \
  --gtest_filter='*DISABLED_WriteBackupToDriveD' >"$build/backup-sample.log" 2>&1 ||
  { cat "$build/backup-sample.log"; fail "making the backup"; }
grep -q '\[  PASSED  \] 1 test' "$build/backup-sample.log" || { cat "$build/backup-sample.log"; fail "the backup test did not run"; }

exe=$root/out/VARNEL.EXE
src=$root/src
[ -f "$exe" ] || fail "no $exe"
mapfile -t files < <(cd "$src" && find . -type f | sed 's|^\./||' | sort)
[ "${#files[@]}" -eq 6 ] || fail "expected 6 source files, found ${#files[@]}"

listing=$(LC_ALL=C lhasa l "$exe") || fail "lhasa l"
echo "$listing" | grep -q " ${#files[@]} files" || fail "lhasa lists no ${#files[@]} files: $listing"
tested=$(LC_ALL=C lhasa t "$exe" 2>&1) || fail "lhasa t: $tested"
! echo "$tested" | grep -qiE 'error|failure' || fail "lhasa t: $tested"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$out" && lhasa xfq "$exe" >/dev/null) || fail "lhasa x"
for f in "${files[@]}"; do
  # Names are stored in code page 932; the sources on the host are in UTF-8.
  stored=$(printf '%s' "$f" | iconv -f UTF-8 -t CP932)
  ascii=$(printf '%s' "$stored" | LC_ALL=C tr '\200-\377' '?')
  echo "$listing" | LC_ALL=C grep -qF -- "$ascii" || fail "$f not listed: $listing"
  cmp -s "$src/$f" "$out/$stored" || fail "$f differs after extraction"
done
echo "lhasa listed, tested and extracted ${#files[@]} files from the backup archive"
