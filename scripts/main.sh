#!/usr/bin/env bash
# Builds what the main job runs (the release kit's programs and the demo driver) for Windows and
# runs it on the sample install medium under Wine. scripts/test.sh builds and tests everything.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/deps.sh
cmake --preset windows >/dev/null
cmake --build --preset windows --target main_job
echo
echo "Built (build/windows):"
for f in launcher/Doorman.exe setup/control/Stagehand.exe tools/sweeper2/SWEEPER2.EXE archiver/dll/UNLHA32.DLL \
         tools/lstcheck/lstcheck.exe samples/product/VMENU.EXE samples/product/POSTINST.EXE samples/demo/medium_demo.exe; do
  [ -f "build/windows/$f" ] && echo "  build/windows/$f"
done
bash samples/main-job.sh build/windows
