#!/bin/sh
# Builds and runs the whole-install benchmark in a build tree's Wine prefix:  run.sh BUILD [DRIVE]
set -eu
build=${1:?usage: run.sh BUILD [DRIVE]}
here=$(cd "$(dirname "$0")" && pwd)
cmake --build "$build" -j2 --target bench_install
status=0
# Started through T: (the build tree's drive): from a host path CreateProcess of the program fails.
"$here/../../tests/support/wine-run.sh" "$build" 'T:\bench\install\bench_install.exe' ${2:+"$2"} || status=$?
"$here/../../tests/support/harness.sh" stop "$build"
exit $status
