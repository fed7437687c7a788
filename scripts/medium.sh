#!/usr/bin/env bash
# Makes the CD image of an install medium from an administrator's lists and files:
#
#   bash scripts/medium.sh LISTS_DIR OUT.iso [KIT_DIR]
#
# LISTS_DIR holds Doorman.lst and the folders its setup programs run from (each with its
# Stagehand.lst and files), as they go on the medium. KIT_DIR is an installed release kit
# (`cmake --install BUILD --prefix KIT_DIR`, or the unpacked zip); default build/windows/kit.
#
# The kit's programs are laid beside the lists: DOORMAN.EXE and SWEEPER2.EXE at the root, and
# STAGEHAND.EXE with UNLHA32.DLL in every folder that an EXEC= entry of Doorman.lst runs a
# STAGEHAND.EXE from; the wrapper for unattended roll-out goes to deploy\install.cmd. lstcheck then
# checks the whole medium, programs included (an error refuses the image), and writes the medium's
# manifest Medium.manifest at its root: each file with its size and SHA-256, so that the remover
# deletes only what the medium consists of. The image is ISO 9660 with Joliet (and Rock Ridge)
# names, written under a temporary name and put in place only when complete.
#
# lstcheck runs natively: $LSTCHECK, else build/native/tools/lstcheck/lstcheck (built, or brought
# up to date, in build/native).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
usage() { echo "usage: medium.sh LISTS_DIR OUT.iso [KIT_DIR]" >&2; exit 2; }
[ $# -ge 2 ] && [ $# -le 3 ] || usage
lists=$(cd "$1" && pwd) || usage
out=$2
kit=${3:-$root/build/windows/kit}
die() { echo "medium: $*" >&2; exit 1; }

[ -f "$lists/Doorman.lst" ] || [ -n "$(find "$lists" -maxdepth 1 -iname doorman.lst -print -quit)" ] ||
  die "no Doorman.lst in $lists"
for f in medium/DOORMAN.EXE medium/SWEEPER2.EXE medium/SETUP/STAGEHAND.EXE medium/SETUP/UNLHA32.DLL deploy/install.cmd; do
  [ -f "$kit/$f" ] || die "the kit in $kit has no $f (cmake --install BUILD --prefix $kit)"
done
command -v xorriso >/dev/null || { bash "$root/scripts/deps.sh" && command -v xorriso >/dev/null; } ||
  die "xorriso is missing (apt-get install xorriso)"

lstcheck=${LSTCHECK:-}
if [ -z "$lstcheck" ]; then
  lstcheck=$root/build/native/tools/lstcheck/lstcheck
  [ -x "$lstcheck" ] || echo "medium: building the list checker (build/native)..."
  [ -f "$root/build/native/CMakeCache.txt" ] || cmake --preset native >/dev/null
  cmake --build --preset native --target lstcheck >/dev/null
fi

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp -a "$lists/." "$stage/"

# The folders whose STAGEHAND.EXE the launcher list runs (the path before the first blank of an
# EXEC= value; the list is Shift-JIS, its folder names may be Japanese).
setup_dirs=$(find "$stage" -maxdepth 1 -iname doorman.lst -print0 | xargs -0 cat | iconv -f CP932 -t UTF-8 |
  tr -d '\r' | sed -n 's/^[Ee][Xx][Ee][Cc]=\([^ ]*\).*/\1/p' | tr '\\' '/' |
  grep -i '\(^\|/\)stagehand\.exe$' | sed 's|[^/]*$||; s|^$|.|' | sort -u)
lay() {  # kit file, folder of the medium (relative), name on the medium
  local dir=$stage/$2
  mkdir -p "$dir"
  # A program the administrator left there under another letter case is replaced, not doubled.
  find "$dir" -maxdepth 1 -iname "$3" -delete
  cp "$kit/$1" "$dir/$3"
}
lay medium/DOORMAN.EXE . DOORMAN.EXE
lay medium/SWEEPER2.EXE . SWEEPER2.EXE
lay deploy/install.cmd deploy install.cmd
while IFS= read -r dir; do
  [ -n "$dir" ] || continue
  lay medium/SETUP/STAGEHAND.EXE "$dir" STAGEHAND.EXE
  lay medium/SETUP/UNLHA32.DLL "$dir" UNLHA32.DLL
done <<<"$setup_dirs"
# A manifest the lists came with would describe another medium.
find "$stage" -maxdepth 1 -iname Medium.manifest -delete

echo "medium: checking the lists with lstcheck"
set +e
"$lstcheck" --medium "$stage"
checked=$?
set -e
case $checked in
  0) ;;
  1) echo "medium: lstcheck gave warnings only; the image is made" ;;
  2) die "lstcheck found errors; no image made" ;;
  *) die "lstcheck could not check the medium (exit code $checked)" ;;
esac
"$lstcheck" --write-manifest "$stage" >/dev/null || die "lstcheck could not write the medium's manifest"
[ -f "$stage/Medium.manifest" ] || die "lstcheck wrote no Medium.manifest"
echo "medium: manifest Medium.manifest lists $(($(grep -c . "$stage/Medium.manifest") - 1)) files"

mkdir -p "$(dirname "$out")"
tmp=$out.tmp$$
trap 'rm -rf "$stage"; rm -f "$tmp" "$stage.log"' EXIT
if ! xorriso -as mkisofs -quiet -iso-level 3 -J -joliet-long -r -V "${VOLUME:-VARNEL}" -o "$tmp" "$stage" \
     >"$stage.log" 2>&1; then
  cat "$stage.log" >&2
  die "xorriso could not write the image"
fi
mv -f "$tmp" "$out"
echo "medium: $out ($(stat -c %s "$out") bytes)"
