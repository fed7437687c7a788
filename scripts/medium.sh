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
# STAGEHAND.EXE from. lstcheck then checks the whole medium, programs included; an error refuses
# the image. The image is ISO 9660 with Joliet (and Rock Ridge) names, written under a temporary
# name and put in place only when complete.
#
# lstcheck runs natively: $LSTCHECK, else build/native/tools/lstcheck/lstcheck, built when missing.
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
for f in DOORMAN.EXE SWEEPER2.EXE SETUP/STAGEHAND.EXE SETUP/UNLHA32.DLL; do
  [ -f "$kit/medium/$f" ] || die "the kit in $kit has no medium/$f (cmake --install BUILD --prefix $kit)"
done
command -v xorriso >/dev/null || { bash "$root/scripts/deps.sh" && command -v xorriso >/dev/null; } ||
  die "xorriso is missing (apt-get install xorriso)"

lstcheck=${LSTCHECK:-$root/build/native/tools/lstcheck/lstcheck}
if [ ! -x "$lstcheck" ]; then
  echo "medium: building the list checker (build/native)..."
  cmake --preset native >/dev/null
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
  cp "$kit/medium/$1" "$dir/$3"
}
lay DOORMAN.EXE . DOORMAN.EXE
lay SWEEPER2.EXE . SWEEPER2.EXE
while IFS= read -r dir; do
  [ -n "$dir" ] || continue
  lay SETUP/STAGEHAND.EXE "$dir" STAGEHAND.EXE
  lay SETUP/UNLHA32.DLL "$dir" UNLHA32.DLL
done <<<"$setup_dirs"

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
