#!/bin/sh
# Host side of the self-extractor's link test: Wine cannot make links from inside, so this swaps a
# folder for a link at the moment the test asks, as a user racing the program would.
#   swap_for_link.sh DRIVE_FOLDER start|stop
# start makes DRIVE_FOLDER/sfxswap with protected/keep.txt and leaves a watcher running until stop
# removes the folder (two hours at most: the test may wait long for the display). When the test
# writes sfxswap/request (a folder path below sfxswap, UTF-8, "/" between names), the folder is
# renamed to NAME.old and a link to protected/ takes its name; sfxswap/swapped then says "ok" or
# "failed". stop ends the watcher and removes sfxswap.
set -eu
root=${1:?usage: swap_for_link.sh DRIVE_FOLDER start|stop}/sfxswap
case ${2:?} in
  start)
    [ -f "$root/watcher.pid" ] && kill "$(cat "$root/watcher.pid")" 2>/dev/null || true
    rm -rf "$root"
    mkdir -p "$root/protected"
    echo precious >"$root/protected/keep.txt"
    setsid sh "$0" "$1" watch </dev/null >/dev/null 2>&1 &
    echo $! >"$root/watcher.pid"
    ;;
  watch)
    i=0
    while [ $i -lt 72000 ] && [ -d "$root" ]; do
      if [ -f "$root/request" ]; then
        folder=$root/$(tr -d '\r\n' <"$root/request")
        rm -f "$root/request"
        if mv "$folder" "$folder.old" && ln -s "$root/protected" "$folder"; then
          echo ok >"$root/swapped"
        else
          echo failed >"$root/swapped"
        fi
      fi
      sleep 0.1
      i=$((i + 1))
    done
    ;;
  stop)
    [ -f "$root/watcher.pid" ] && kill "$(cat "$root/watcher.pid")" 2>/dev/null || true
    rm -rf "$root"
    ;;
esac
