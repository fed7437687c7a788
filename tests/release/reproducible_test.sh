#!/usr/bin/env bash
# Two builds of one commit give the same kit. Two full builds in fresh trees take longer than the
# CI can spare, so this builds the kit's programs again where the build differs from run to run:
# it links every program of the kit anew seconds later, in the same tree, and makes the cpack zip
# again from files laid out anew; the programs, the DLL and the zip must be the same bytes. That
# catches the link time stamp and the header checksum over it, and the zip's dates (taken from the
# files' times) and entry order. (The compiled objects hold no build path: Release, no debug
# information, no __FILE__.)
#   reproducible_test.sh BUILD PROGRAM...     (PROGRAM: the kit's linked programs in BUILD)
set -euo pipefail
build=$(cd "$1" && pwd)
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

kit_round() {  # folder: the kit's programs as cpack lays them out, and its zip
  local out=$1
  mkdir -p "$out"
  (cd "$build" && cpack --config CPackConfig.cmake -B "$out/package") >"$out.cpack.log" 2>&1 ||
    { cat "$out.cpack.log"; fail "cpack failed"; }
}

cmake --build "$build" --target release_kit >"$work/build.log" 2>&1 || { tail -n 30 "$work/build.log"; fail "cannot build the kit"; }
kit_round "$work/one"
sleep 2  # a link time stamp or a zip date taken from the clock differs now
rm -f -- "$@"
cmake --build "$build" --target release_kit >"$work/build.log" 2>&1 || { tail -n 30 "$work/build.log"; fail "cannot link the kit again"; }
for program in "$@"; do [ -f "$program" ] || fail "not linked again: $program"; done
kit_round "$work/two"

differ=0
for program in medium/DOORMAN.EXE medium/SWEEPER2.EXE medium/SETUP/STAGEHAND.EXE medium/SETUP/UNLHA32.DLL \
               tools/lstcheck.exe sample-medium/SETUP/VMENU.EXE sample-medium/SETUP/POSTINST.EXE; do
  one=$(find "$work/one/package/_CPack_Packages" -path "*/$program" -print -quit)
  two=$(find "$work/two/package/_CPack_Packages" -path "*/$program" -print -quit)
  [ -n "$one" ] && [ -n "$two" ] || fail "not in the kit: $program"
  if ! cmp -s "$one" "$two"; then
    echo "differs: $program ($(cmp "$one" "$two" | head -n1))" >&2
    differ=1
  fi
done
zip_one=$(ls "$work"/one/package/*.zip) zip_two=$(ls "$work"/two/package/*.zip)
cmp -s "$zip_one" "$zip_two" || { echo "differs: $(basename "$zip_one")" >&2; differ=1; }
[ "$differ" = 0 ] || fail "two builds of one commit differ"
echo "reproducible kit: the programs, the DLL and $(basename "$zip_one") are the same when built again"
