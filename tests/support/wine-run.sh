#!/usr/bin/env bash
# Runs a Windows program in the build tree's test prefix:  wine-run.sh BUILD PROGRAM [ARGS...]
# Used as CMAKE_CROSSCOMPILING_EMULATOR, so ctest runs every Windows test through it.
set -euo pipefail
build=$(cd "${1:?usage: wine-run.sh BUILD PROGRAM [ARGS...]}" && pwd)
shift
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
display=$("$here/harness.sh" start "$build")
export DISPLAY=$display WINEPREFIX=$build/wineprefix WINEDEBUG=${WINEDEBUG:--all} \
  WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d} LC_ALL=ja_JP.UTF-8
exec wine "$@" 9>&-
