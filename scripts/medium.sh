#!/usr/bin/env bash
# Makes the CD image of an install medium from an administrator's lists and files:
#
#   bash scripts/medium.sh [--volume LABEL] [--lang ja|en] LISTS_DIR OUT.iso [KIT_DIR]
#
# LISTS_DIR holds Doorman.lst and the folders its setup programs run from (each with its
# Stagehand.lst and files), as they go on the medium. KIT_DIR is an installed release kit
# (`cmake --install BUILD --prefix KIT_DIR`), or the folder the kit's zip was unpacked into (its one
# top folder varnel-installer-<version>-win64 is taken); default build/windows/kit.
# LABEL is the image's volume label (at most 32 of A-Z, 0-9 and _; letters are upper-cased); by
# default the name of OUT.iso without .iso (varnel521.iso gives VARNEL521).
#
# The kit's programs are laid beside the lists: DOORMAN.EXE and SWEEPER2.EXE at the root, and
# STAGEHAND.EXE with UNLHA32.DLL in every folder that an EXEC= entry of Doorman.lst runs a
# STAGEHAND.EXE from; the wrapper for unattended roll-out goes to deploy\install.cmd. lstcheck then
# checks the whole medium, programs included (an error refuses the image); its findings name the
# files under LISTS_DIR as given. The medium's manifest Medium.manifest goes to its root: each file
# with its size and SHA-256, so that the remover deletes only what the medium consists of. The
# image is ISO 9660 with Joliet (and Rock Ridge) names, written under a temporary name and put in
# place only when complete. Notes at the root of LISTS_DIR (*.md, *.bak, *~) stay off the image.
#
# Texts are Japanese with --lang ja or a Japanese locale (LC_ALL, LC_MESSAGES, LANG), else English.
# lstcheck runs natively: $LSTCHECK, else build/native/tools/lstcheck/lstcheck (built, or brought
# up to date, in build/native).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
volume=
lang=
while [ $# -gt 0 ]; do
  case $1 in
    --volume|-V) [ $# -ge 2 ] || set -- --usage; volume=$2; shift 2 ;;
    --volume=*) volume=${1#--volume=}; shift ;;
    --lang) [ $# -ge 2 ] || set -- --usage; lang=$2; shift 2 ;;
    --) shift; break ;;
    -*) set -- --usage; break ;;
    *) break ;;
  esac
done
if [ -z "$lang" ]; then
  lang=en
  for v in "${LC_ALL:-}" "${LC_MESSAGES:-}" "${LANG:-}"; do
    [ -n "$v" ] || continue
    case $v in ja*) lang=ja ;; esac
    break
  done
fi
# t ENGLISH JAPANESE: the text in the language of the run.
t() { if [ "$lang" = ja ]; then printf '%s' "$2"; else printf '%s' "$1"; fi; }
usage() {
  t "usage: medium.sh [--volume LABEL] [--lang ja|en] LISTS_DIR OUT.iso [KIT_DIR]" \
    "使い方: medium.sh [--volume ラベル] [--lang ja|en] リストのフォルダ 出力.iso [キットのフォルダ]" >&2
  echo >&2
  exit 2
}
[ "${1:-}" != --usage ] && [ "$lang" = ja -o "$lang" = en ] || usage
[ $# -ge 2 ] && [ $# -le 3 ] || usage
given=${1%/}
lists=$(cd "$1" 2>/dev/null && pwd) || { t "medium: no folder $1" "medium: フォルダ $1 がありません" >&2; echo >&2; exit 2; }
out=$2
kit=${3:-$root/build/windows/kit}
die() { echo "medium: $*" >&2; exit 1; }
say() { echo "medium: $*"; }

if [ -z "$volume" ]; then
  volume=$(basename "$out"); volume=${volume%.[iI][sS][oO]}
fi
volume=$(printf '%s' "$volume" | tr '[:lower:]' '[:upper:]')
[[ $volume =~ ^[A-Z0-9_]{1,32}$ ]] ||
  die "$(t "the volume label \"$volume\" is not 1 to 32 of A-Z, 0-9 and _ (--volume VARNEL521)" \
           "ボリュームラベル \"$volume\" は A-Z、0-9、_ の 1〜32 文字にしてください（--volume VARNEL521）")"

# The folder the kit's zip was unpacked into holds the kit as its one top folder.
if [ ! -f "$kit/medium/DOORMAN.EXE" ]; then
  tops=$(find "$kit" -mindepth 2 -maxdepth 3 -path '*/medium/DOORMAN.EXE' 2>/dev/null | sed 's|/medium/DOORMAN.EXE$||')
  [ -n "$tops" ] && [ "$(printf '%s\n' "$tops" | wc -l)" = 1 ] && kit=$tops
fi
[ -f "$lists/Doorman.lst" ] || [ -n "$(find "$lists" -maxdepth 1 -iname doorman.lst -print -quit)" ] ||
  die "$(t "no Doorman.lst in $given" "$given に Doorman.lst がありません")"
for f in medium/DOORMAN.EXE medium/SWEEPER2.EXE medium/SETUP/STAGEHAND.EXE medium/SETUP/UNLHA32.DLL deploy/install.cmd; do
  [ -f "$kit/$f" ] || die "$(t "the kit in $kit has no $f (unpack the kit's zip there, or cmake --install BUILD --prefix $kit)" \
                                "$kit のキットに $f がありません（キットの zip をそこに展開するか、cmake --install BUILD --prefix $kit）")"
done
command -v xorriso >/dev/null || { bash "$root/scripts/deps.sh" && command -v xorriso >/dev/null; } ||
  die "$(t "xorriso is missing (apt-get install xorriso)" "xorriso がありません（apt-get install xorriso）")"

lstcheck=${LSTCHECK:-}
if [ -z "$lstcheck" ]; then
  lstcheck=$root/build/native/tools/lstcheck/lstcheck
  [ -x "$lstcheck" ] || say "$(t "building the list checker (build/native)..." "リストの検査プログラムを作っています（build/native）...")"
  [ -f "$root/build/native/CMakeCache.txt" ] || cmake --preset native >/dev/null
  cmake --build --preset native --target lstcheck >/dev/null
fi

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp -a "$lists/." "$stage/"
# Notes beside the lists (the sample's README.md and README.ja.md) and editor leftovers at the
# medium's root are no part of the medium; a list that names one is told by lstcheck.
left_out=$(cd "$stage" && find . -maxdepth 1 -type f \( -iname '*.md' -o -iname '*.bak' -o -name '*~' \) -printf '%P\n' | sort)
if [ -n "$left_out" ]; then
  say "$(t "left off the medium: $(echo $left_out)" "媒体に入れないファイル: $(echo $left_out)")"
  (cd "$stage" && printf '%s\n' "$left_out" | while IFS= read -r f; do rm -f -- "$f"; done)
fi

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

say "$(t "checking the lists with lstcheck" "lstcheck でリストを検査しています")"
set +e
# The findings name the administrator's own files, not the staging copy.
"$lstcheck" --lang "$lang" --medium "$stage" >"$stage.findings"
checked=$?
set -e
sed "s|^$stage/|$given/|" "$stage.findings"
rm -f "$stage.findings"
case $checked in
  0) ;;
  1) say "$(t "lstcheck gave warnings only; the image is made" "lstcheck の指摘は警告だけなので、イメージを作ります")" ;;
  2) die "$(t "lstcheck found errors; no image made" "lstcheck がエラーを見つけたので、イメージは作りません")" ;;
  *) die "$(t "lstcheck could not check the medium (exit code $checked)" "lstcheck で媒体を検査できませんでした（終了コード $checked）")" ;;
esac
"$lstcheck" --write-manifest "$stage" >/dev/null ||
  die "$(t "lstcheck could not write the medium's manifest" "lstcheck で媒体のマニフェストを書けませんでした")"
[ -f "$stage/Medium.manifest" ] || die "$(t "lstcheck wrote no Medium.manifest" "lstcheck が Medium.manifest を書きませんでした")"
count=$(($(grep -c . "$stage/Medium.manifest") - 1))
say "$(t "manifest Medium.manifest lists $count files" "マニフェスト Medium.manifest に $count 個のファイルを書きました")"

mkdir -p "$(dirname "$out")"
tmp=$out.tmp$$
trap 'rm -rf "$stage"; rm -f "$tmp" "$stage.log"' EXIT
if ! xorriso -as mkisofs -quiet -iso-level 3 -J -joliet-long -r -V "$volume" -o "$tmp" "$stage" \
     >"$stage.log" 2>&1; then
  cat "$stage.log" >&2
  die "$(t "xorriso could not write the image" "xorriso でイメージを書けませんでした")"
fi
mv -f "$tmp" "$out"
say "$(t "$out ($(stat -c %s "$out") bytes, volume label $volume)" "$out（$(stat -c %s "$out") バイト、ボリュームラベル $volume）")"
