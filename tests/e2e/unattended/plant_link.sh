#!/bin/sh
# Host-side helper of the log and result path tests: Wine cannot make a symbolic link from inside
# (and deletes what one leads to when asked to delete it), so the tests start this script, which
# Wine runs as a host program.
#   plant_link.sh BUILD_DIR link PATH TARGET   a link PATH to TARGET (host paths in the build tree)
#   plant_link.sh BUILD_DIR unlink PATH        removes PATH when it is a link, never what it leads to
#   plant_link.sh BUILD_DIR readonly PATH      PATH (a folder) becomes read-only for everyone, root
#                                              included (a read-only bind mount of itself)
#   plant_link.sh BUILD_DIR writable PATH      undoes readonly
set -eu
build=${1:?usage: plant_link.sh BUILD_DIR link|unlink PATH [TARGET]}
case ${3:?} in "$build"/?*) ;; *) exit 2 ;; esac
case ${2:?} in
  link) ln -s "${4:?}" "$3" ;;
  unlink) if [ -L "$3" ]; then rm -f "$3"; fi ;;
  readonly) mount --bind "$3" "$3" && mount -o remount,ro,bind "$3" ;;
  writable) while mountpoint -q "$3"; do umount "$3"; done ;;
  *) exit 2 ;;
esac
