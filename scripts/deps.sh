#!/usr/bin/env bash
# Installs what the build and the tests need (Debian 12 packages) when it is missing.
set -euo pipefail
pkgs=(cmake ninja-build g++-mingw-w64-x86-64-posix wine wine64 xvfb x11-utils xdotool imagemagick
      fonts-ipafont-gothic fonts-wine locales lhasa xorriso jlha-utils osslsigncode openssl googletest clang libclang-rt-14-dev python3 util-linux)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "deps: installing ${missing[*]}"
  SUDO=; [ "$(id -u)" = 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi
# Wine takes the ANSI code page from the locale: ja_JP.UTF-8 gives code page 932.
if ! locale -a 2>/dev/null | grep -qi '^ja_JP.utf-\?8$'; then
  SUDO=; [ "$(id -u)" = 0 ] || SUDO=sudo
  $SUDO localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
fi
