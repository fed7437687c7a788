#!/usr/bin/env bash
# Builds everything for Windows and runs it on the sample install medium under Wine.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/deps.sh
cmake --preset windows >/dev/null
cmake --build --preset windows
echo
echo "Built (build/windows):"
find build/windows -maxdepth 3 \( -iname '*.exe' -o -iname '*.dll' \) \
  -not -path '*/_googletest/*' -not -path '*/wineprefix/*' -not -path '*/drives/*' -not -name '*test*' \
  | sort | sed 's/^/  /'
if [ -f samples/main-job.sh ]; then bash samples/main-job.sh build/windows; elif [ -x samples/run-medium.sh ]; then
  bash samples/run-medium.sh build/windows
fi
