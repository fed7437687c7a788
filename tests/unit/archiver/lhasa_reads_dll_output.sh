#!/usr/bin/env bash
# lhasa (an independent reader) lists, tests and extracts what UNLHA32.DLL writes, the archive
# and the archive inside the self-extracting program, byte-identical to the sources. lhasa exits
# 0 when it finds no archive, so the listed names are checked, not only exit codes. Also checks
# the self-extractor itself: under 60 KiB and free of "-lh?-" bytes (archive scanners would lock
# onto them).
#   lhasa_reads_dll_output.sh BUILD TEST_EXE STUB_EXE
set -euo pipefail
build=$(cd "$1" && pwd)
test_exe=$2
stub=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$build/drives/d/lzhsamples
fail() { echo "FAIL: $*" >&2; exit 1; }

size=$(stat -c %s "$stub")
[ "$size" -lt 61440 ] || fail "self-extractor is $size bytes (limit 60 KiB)"
if LC_ALL=C grep -qaP -- '-lh.-' "$stub"; then fail "self-extractor contains a -lh?- byte pattern"; fi

rm -rf "$root"
"$here/../../support/wine-run.sh" "$build" "$test_exe" --gtest_also_run_disabled_tests \
  --gtest_filter='LhasaSamples.*' >"$build/lhasa-samples.log" 2>&1 || { cat "$build/lhasa-samples.log"; fail "writing the samples"; }

src=$root/src
mapfile -t files < <(cd "$src" && find . -type f | sed 's|^\./||' | sort)
[ "${#files[@]}" -eq 11 ] || fail "expected 11 source files, found ${#files[@]}"
# The folder named by an entry is stored with entries for itself and its subfolders, which lhasa
# counts as files too.
entries=$(( ${#files[@]} + $(cd "$src" && find . -mindepth 1 -type d | wc -l) ))

check() {  # archive
  local archive=$1 listing tested out
  listing=$(LC_ALL=C lhasa l "$archive") || fail "lhasa l $archive"
  echo "$listing" | grep -q " $entries files" || fail "lhasa lists no $entries entries in $archive: $listing"
  tested=$(LC_ALL=C lhasa t "$archive" 2>&1) || fail "lhasa t $archive: $tested"
  ! echo "$tested" | grep -qiE 'error|failure' || fail "lhasa t $archive: $tested"
  out=$(mktemp -d)
  (cd "$out" && lhasa xfq "$archive" >/dev/null) || fail "lhasa x $archive"
  for f in "${files[@]}"; do
    # Names are stored in code page 932; the sources on the host are in UTF-8.
    stored=$(printf '%s' "$f" | iconv -f UTF-8 -t CP932)
    ascii=$(printf '%s' "$stored" | LC_ALL=C tr '\200-\377' '?')
    echo "$listing" | LC_ALL=C grep -qF -- "$ascii" || fail "$f not listed in $archive"
    cmp -s "$src/$f" "$out/$stored" || fail "$f differs after extraction from $archive"
  done
  rm -rf "$out"
}
check "$root/SAMPLES.LZH"
check "$root/out/SAMPLES.EXE"
echo "lhasa read ${#files[@]} files from the archive and the self-extractor"
