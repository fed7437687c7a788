#!/usr/bin/env bash
# scripts/medium.sh: the sample medium becomes an ISO image whose listing, read back, holds the
# lists and files with the kit's programs in their places (the prefectural setup folder too), the
# roll-out wrapper in deploy\, and the manifest Medium.manifest that lists every other file with
# its size and SHA-256; a list with an error is refused and leaves no image behind. The release
# guide's command runs as written there, from the place it says, and labels the image as asked;
# findings name the administrator's own files, in Japanese on a Japanese system.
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
for f in VMENU.EXE POSTINST.EXE; do printf 'MZ' >"$work/lists/SETUP/$f"; done
# A manifest left among the lists (of another medium) is not taken over.
printf '; Varnel medium manifest 1\r\n' >"$work/lists/Medium.manifest"

bash "$source/scripts/medium.sh" "$work/lists" "$work/out/medium.iso" "$kit" >"$work/log" 2>&1 ||
  { cat "$work/log"; fail "the sample medium was refused"; }
listing=$(xorriso -indev "$work/out/medium.iso" -find / -type f 2>/dev/null | tr -d "'" | sort)
# The notes at the root (README.md, README.ja.md) stay off the image.
files=$( (cd "$work/lists" && find . -type f ! -name Medium.manifest ! -path './*.md' | sed 's|^\.||'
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

# The findings name the file as the administrator gave the folder, not the staging copy, and are
# Japanese on a Japanese system.
bad_line=$(grep -c '' "$work/bad/SETUP/Stagehand.lst")
if (cd "$work" && LC_ALL=ja_JP.UTF-8 bash "$source/scripts/medium.sh" bad/ bad-out/medium.iso "$kit") >"$work/log" 2>&1; then
  fail "a list with an error made an image (Japanese)"
fi
grep -qF "bad/SETUP/Stagehand.lst:$bad_line: エラー: \"NOSUCHKEY=\"" "$work/log" || { cat "$work/log"; fail "finding not in the administrator's path and language"; }
grep -qF 'lstcheck がエラーを見つけたので、イメージは作りません' "$work/log" || { cat "$work/log"; fail "no Japanese reason"; }
! grep -qF "${TMPDIR:-/tmp}/tmp." "$work/log" || { cat "$work/log"; fail "the staging copy is named"; }

# The release guide's command, as written, from the repository's folder: the working folder in
# ~/release/varnel521, the kit's zip unpacked into ~/release/kit (its top folder inside).
for guide in docs/ja/release-guide.md docs/release-guide.md; do
  cmd=$(awk '/<!-- release-test: medium.sh -->/{m=1; next} m && /^```/{if (f) exit; f=1; next} m && f' "$source/$guide")
  [ -n "$cmd" ] || fail "$guide: no command after the release-test mark"
  commands="${commands:-}$cmd"$'\n'
done
[ "$(printf '%s' "$commands" | sort -u | wc -l)" = 1 ] || fail "the guides give different commands: $commands"
home=$work/home
mkdir -p "$home/release/kit"
cp -a "$work/lists" "$home/release/varnel521"
rm -f "$home/release/varnel521/Medium.manifest"
cp -a "$kit" "$home/release/kit/varnel-installer-9.9.9-win64"
(cd "$source" && HOME=$home LC_ALL=ja_JP.UTF-8 bash -c "$cmd") >"$work/log" 2>&1 || { cat "$work/log"; fail "the guide's command failed: $cmd"; }
iso=$home/release/varnel521.iso
label=$(xorriso -indev "$iso" -pvd_info 2>/dev/null | sed -n 's/^Volume Id *: *//p')
[ "$label" = VARNEL521 ] || fail "volume label: $label"
guide_listing=$(xorriso -indev "$iso" -find / -type f 2>/dev/null | tr -d "'" | sort)
[ "$guide_listing" = "$expected" ] || fail "guide's image listing differs:$(diff <(echo "$expected") <(echo "$guide_listing"))"

# Without --volume the label is the image's name; a label that ISO 9660 cannot hold is refused.
bash "$source/scripts/medium.sh" "$work/lists" "$work/out/varnel521_test.iso" "$kit" >"$work/log" 2>&1 ||
  { cat "$work/log"; fail "no image without --volume"; }
label=$(xorriso -indev "$work/out/varnel521_test.iso" -pvd_info 2>/dev/null | sed -n 's/^Volume Id *: *//p')
[ "$label" = VARNEL521_TEST ] || fail "default volume label: $label"
if bash "$source/scripts/medium.sh" --volume "VARNEL 5.21" "$work/lists" "$work/out/x.iso" "$kit" >"$work/log" 2>&1; then
  fail "a label with a blank and a dot made an image"
fi
[ ! -e "$work/out/x.iso" ] || fail "an image under a refused label"
echo "medium image: ok"
