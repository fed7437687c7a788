#!/usr/bin/env bash
# lhasa (an independent reader) lists and extracts the self-extracting backup archive that
# Stagehand.exe made in an automatic run with BACKUP= entries, byte-identical to the data from
# before the install. lhasa exits 0 when it finds no archive, so every name must be listed.
#   stagehand_backup_lhasa.sh BUILD TEST_EXE
set -euo pipefail
build=$(cd "$1" && pwd)
test_exe=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$build/drives/d/stagehand_backup_sample
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$root"
"$here/../../support/wine-run.sh" "$build" "$test_exe" --gtest_also_run_disabled_tests \
  --gtest_filter='*DISABLED_BackupForLhasa' >"$build/stagehand-backup-sample.log" 2>&1 ||
  { cat "$build/stagehand-backup-sample.log"; fail "the install with a backup"; }
grep -q '\[  PASSED  \] 1 test' "$build/stagehand-backup-sample.log" ||
  { cat "$build/stagehand-backup-sample.log"; fail "the install test did not run"; }

exe=$root/VARNELBK.EXE
src=$root/src
[ -f "$exe" ] || fail "no $exe"
mapfile -t files < <(cd "$src" && find . -type f | sed 's|^\./||' | sort)
[ "${#files[@]}" -eq 3 ] || fail "expected 3 saved files, found ${#files[@]}"

listing=$(LC_ALL=C lhasa l "$exe") || fail "lhasa l"
echo "$listing" | grep -q " ${#files[@]} files" || fail "lhasa lists no ${#files[@]} files: $listing"
out=$(mktemp -d)
trap 'rm -rf "$out"; rm -rf "$root"' EXIT
(cd "$out" && lhasa xfq "$exe" >/dev/null) || fail "lhasa x"
for f in "${files[@]}"; do
  # Names are stored in code page 932; the files on the host are named in UTF-8.
  stored=$(printf '%s' "$f" | iconv -f UTF-8 -t CP932)
  # lhasa shows and writes a name of an MS-DOS archive without lower-case letters in lower case.
  if ! printf '%s' "$stored" | LC_ALL=C grep -q '[a-z]'; then stored=$(printf '%s' "$stored" | LC_ALL=C tr 'A-Z' 'a-z'); fi
  ascii=$(printf '%s' "$stored" | LC_ALL=C tr '\200-\377' '?')
  echo "$listing" | LC_ALL=C grep -qF -- "$ascii" || fail "$f not listed"
  cmp -s "$src/$f" "$out/$stored" || fail "$f differs after extraction"
done
echo "lhasa listed and extracted ${#files[@]} files from the backup Stagehand.exe made"
