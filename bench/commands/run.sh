#!/bin/sh
# Runs the command engine benchmarks in a build tree's Wine prefix:  run.sh BUILD
set -eu
build=${1:?usage: run.sh BUILD}
here=$(cd "$(dirname "$0")" && pwd)
run="$here/../../tests/support/wine-run.sh $build"
# Started through T: (the build tree's drive) so that each program knows its own Windows path.
for b in append search wait; do
  $run "T:\\bench\\commands\\bench_commands_$b.exe"
done
"$here/../../tests/support/harness.sh" stop "$build"
