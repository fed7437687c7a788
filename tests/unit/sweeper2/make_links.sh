#!/bin/sh
# Host-side fixture of the remover's link tests: symbolic links that Wine shows as reparse points
# (a program inside Wine cannot make them: it renames or deletes what a link leads to instead).
#   make_links.sh DRIVE_FOLDER create|remove
#   make_links.sh DRIVE_FOLDER swap HOST_FOLDER NAME TARGET   HOST_FOLDER/NAME becomes NAME.away and
#                                                           a link NAME to TARGET takes its place
#   make_links.sh DRIVE_FOLDER link HOST_FOLDER NAME TARGET   a link HOST_FOLDER/NAME to TARGET
#   make_links.sh DRIVE_FOLDER clear HOST_FOLDER            removes HOST_FOLDER with its links
#   make_links.sh DRIVE_FOLDER drive LETTER TARGET|-        drive LETTER: of the prefix leads to TARGET
#                                                           (a drive letter more, as subst makes one),
#                                                           or is taken away again with "-"
# DRIVE_FOLDER is the host folder of drive D: of the test prefix. The tests run swap, link, clear
# and drive from inside Wine, which starts a host program it is given.
set -eu
root=${1:?usage: make_links.sh DRIVE_FOLDER create|remove}/sweeplinks
case ${2:?} in
  swap)
    mv "$3/$4" "$3/$4.away"
    ln -s "$5" "$3/$4"
    ;;
  link)
    ln -s "$5" "$3/$4"
    ;;
  clear)
    case $3 in "$1"/?*) rm -rf "$3" ;; esac
    ;;
  drive)
    # Wine looks the letter up in lower case.
    drive=$(cd "$1/../../wineprefix/dosdevices" && pwd)/$(echo "$3" | tr A-Z a-z):
    if [ "$4" = - ]; then rm -f "$drive"; else ln -sfn "$4" "$drive"; fi
    ;;
  create)
    rm -rf "$root"
    # What no link may lead the remover to: a file and a complete setup folder.
    mkdir -p "$root/outside"
    echo keep >"$root/outside/precious.dat"
    echo engine >"$root/outside/STAGEHAND.EXE"
    echo list >"$root/outside/Stagehand.lst"
    # A medium of its own, holding a link to a folder outside, and one deeper down. (Wine shows a
    # link to a file as the file itself, so no such link is made.)
    mkdir -p "$root/medium/SETUP/deep"
    printf '[INIT]\r\nDEL=Y\r\n' >"$root/medium/Doorman.lst"
    echo launcher >"$root/medium/Doorman.exe"
    echo plain >"$root/medium/plain.txt"
    echo engine >"$root/medium/SETUP/STAGEHAND.EXE"
    ln -s ../outside "$root/medium/dirlink"
    ln -s ../../../outside "$root/medium/SETUP/deep/up"
    # A folder that keeps what is not the installer's: its list names a setup folder that is a
    # link, one reached through a link, and a real one that holds a link.
    mkdir -p "$root/loose/REAL" "$root/loose/VIA"
    printf '[INIT]\r\nDEL=Y\r\n[COMMAND1]\r\nEXEC=SETUPLINK\\STAGEHAND.EXE\r\nEXEC=VIA\\HOP\\STAGEHAND.EXE\r\nEXEC=sweeplinks\\loose\\REAL\\STAGEHAND.EXE 1 Drive 1\r\n' \
      >"$root/loose/Doorman.lst"
    echo launcher >"$root/loose/Doorman.exe"
    echo mine >"$root/loose/user.txt"
    ln -s ../outside "$root/loose/SETUPLINK"
    ln -s ../../outside "$root/loose/VIA/HOP"
    echo engine >"$root/loose/REAL/STAGEHAND.EXE"
    echo list >"$root/loose/REAL/Stagehand.lst"
    ln -s ../../outside "$root/loose/REAL/inner"
    ;;
  remove)
    rm -rf "$root"
    ;;
esac
