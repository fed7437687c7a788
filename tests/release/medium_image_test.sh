#!/usr/bin/env bash
# scripts/medium.sh: the sample medium becomes an ISO image whose listing, read back, holds the
# lists and files with the kit's programs in their places (the prefectural setup folder too), the
# roll-out wrapper in deploy\, and the manifest Medium.manifest that lists every other file with
# its size and SHA-256; a list with an error is refused and leaves no image behind.
#   medium_image_test.sh SOURCE LSTCHECK
set -euo pipefail
source=$1
export LSTCHECK=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A kit whose programs are stand-in files: the script only lays and checks them.
kit=$work/kit
mkdir -p "$kit/medium/SETUP"
for f in DOORMAN.EXE SWEEPER2.EXE SETUP/STAGEHAND.EXE SETUP/UNLHA32.DLL; do printf 'MZ %s' "$f" >"$kit/medium/$f"; done
mkdir -p "$kit/deploy"
cp "$source/deploy/install.cmd" "$kit/deploy/install.cmd"
cp -a "$source/samples/medium" "$work/lists"
rm -f "$work/lists/README.md"
for f in VMENU.EXE POSTINST.EXE; do printf 'MZ' >"$work/lists/SETUP/$f"; done
# A manifest left among the lists (of another medium) is not taken over.
printf '; Varnel medium manifest 1\r\n' >"$work/lists/Medium.manifest"

bash "$source/scripts/medium.sh" "$work/lists" "$work/out/medium.iso" "$kit" >"$work/log" 2>&1 ||
  { cat "$work/log"; fail "the sample medium was refused"; }
listing=$(xorriso -indev "$work/out/medium.iso" -find / -type f 2>/dev/null | tr -d "'" | sort)
files=$( (cd "$work/lists" && find . -type f ! -name Medium.manifest | sed 's|^\.||'
  printf '%s\n' /DOORMAN.EXE /SWEEPER2.EXE /SETUP/STAGEHAND.EXE /SETUP/UNLHA32.DLL /PREF/STAGEHAND.EXE /PREF/UNLHA32.DLL \
    /deploy/install.cmd) | sort)
expected=$(printf '%s\n%s\n' "$files" /Medium.manifest | sort)
[ "$listing" = "$expected" ] || fail "image listing differs:$(diff <(echo "$expected") <(echo "$listing"))"
# The manifest, read back from the image: every other file once, with its size and SHA-256.
mkdir "$work/image"
xorriso -osirrox on -indev "$work/out/medium.iso" -extract / "$work/image" >/dev/null 2>&1
head -n1 "$work/image/Medium.manifest" | grep -qx $'; Varnel medium manifest 1\r' || fail "manifest header: $(head -n1 "$work/image/Medium.manifest")"
listed=$(tail -n +2 "$work/image/Medium.manifest" | tr -d '\r' | while read -r hash size path; do
  unix=$work/image/${path//\\//}
  [ "$(sha256sum <"$unix" | cut -c1-64)" = "$hash" ] && [ "$(stat -c %s "$unix")" = "$size" ] || echo "WRONG $path"
  echo "/${path//\\//}"
done | sort)
[ "$listed" = "$files" ] || fail "the manifest does not list the medium's files:$(diff <(echo "$files") <(echo "$listed"))"
# The Joliet tree (what Windows reads) keeps the names' letter case.
joliet=$(xorriso -read_fs norock -indev "$work/out/medium.iso" -find /SETUP -type f 2>/dev/null | tr -d "'")
echo "$joliet" | grep -qx '/SETUP/Stagehand.lst' || fail "Joliet names: $joliet"
mkdir "$work/back"
xorriso -osirrox on -indev "$work/out/medium.iso" -extract /PREF/STAGEHAND.EXE "$work/back/S.EXE" >/dev/null 2>&1
cmp -s "$work/back/S.EXE" "$kit/medium/SETUP/STAGEHAND.EXE" || fail "PREF/STAGEHAND.EXE is not the kit's program"

# An unknown key is an error: no image, no temporary left.
cp -a "$work/lists" "$work/bad"
printf 'NOSUCHKEY=1\r\n' >>"$work/bad/SETUP/Stagehand.lst"
if bash "$source/scripts/medium.sh" "$work/bad" "$work/bad-out/medium.iso" "$kit" >"$work/log" 2>&1; then
  fail "a list with an error made an image"
fi
grep -q 'lstcheck found errors' "$work/log" || { cat "$work/log"; fail "no reason given"; }
[ -z "$(ls -A "$work/bad-out" 2>/dev/null)" ] || fail "something left: $(ls "$work/bad-out")"
echo "medium image: ok"
