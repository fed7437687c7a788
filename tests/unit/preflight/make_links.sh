#!/bin/sh
# Host-side fixture of the link tests: symbolic links that Wine shows as reparse points.
#   make_links.sh DRIVE_FOLDER create|remove
# DRIVE_FOLDER is the host folder of drive D: of the test prefix.
set -eu
root=${1:?usage: make_links.sh DRIVE_FOLDER create|remove}/cmdlinks
case ${2:?} in
  create)
    rm -rf "$root"
    # A tree with a link to its own parent and one to the tree's root.
    mkdir -p "$root/tree/a/b" "$root/tree/c"
    echo found >"$root/tree/c/target.txt"
    ln -s .. "$root/tree/a/b/up"
    ln -s ../.. "$root/tree/a/b/root"
    ln -s .. "$root/tree/a/loop"
    # A folder to empty that holds a link to a folder outside it.
    mkdir -p "$root/outside" "$root/deltree/inner"
    echo keep >"$root/outside/keep.txt"
    echo gone >"$root/deltree/inner/plain.txt"
    ln -s ../../outside "$root/deltree/inner/link"
    ;;
  remove)
    rm -rf "$root"
    ;;
esac
