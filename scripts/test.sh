#!/usr/bin/env bash
# Configures, builds and runs every test: the Windows build under Wine (headless, Xvfb started by
# the harness) and the native build with sanitizers and brief fuzzing. Exit code non-zero on any failure.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/deps.sh

status=0
cleanup() { tests/support/harness.sh stop build/windows >/dev/null 2>&1 || true; }
trap cleanup EXIT

cmake --preset windows -DVARNEL_WERROR=ON >/dev/null
cmake --build --preset windows
ctest --preset windows || status=1

cmake --preset native -DVARNEL_WERROR=ON >/dev/null
cmake --build --preset native
ctest --preset native || status=1

# A skipped case is reported by name, so it is never taken for a pass.
skips=$(grep -h '^gtest-run:' build/windows/Testing/Temporary/LastTest.log \
          build/native/Testing/Temporary/LastTest.log 2>/dev/null || true)
if [ -n "$skips" ]; then
  echo "Skipped cases:"
  echo "$skips"
fi

if [ $status -ne 0 ]; then
  echo "tests: FAILED"
else
  echo "tests: all passed"
fi
exit $status
