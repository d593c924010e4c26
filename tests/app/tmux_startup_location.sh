#!/bin/bash
# The command-line path chooses where the catalog lives: "d:\stamps\mycoll" with D: mapped
# means D:\STAMPS\ and MYCOLL, found in the case the host has ("Stamps"); a host path
# "/.../coll.dat" means that directory on Z:. Run with the binary's path as $1.
source "$(dirname "${BASH_SOURCE[0]}")/../support/tmux-lib.sh" "$@"
mkdir -p "$WORK/c" "$WORK/d/Stamps" "$WORK/h.x/Coll"

start() {  # argument; starts the program in $WORK/c with D: on $WORK/d
  start_program "$WORK/c" "CORVINAL_DRIVES=D=$WORK/d" -- "$1"
}

shows() {  # the creation screen names the catalog's name, drive and directory
  grep -qF -- "The Database Filename  is: $1" <<<"$screen" ||
    { flunk "the name is not $1"; echo "$screen"; }
  grep -qF -- "The Default  Drive     is: $2" <<<"$screen" ||
    { flunk "the drive is not $2"; echo "$screen"; }
  grep -qF -- "The Default  Directory is: $3" <<<"$screen" ||
    { flunk "the directory is not $3"; echo "$screen"; }
}

create_and_exit() {  # answers Y, leaves through X
  keys Y Enter
  expect "STAMP INVENTORY/CATALOG SYSTEM" "the main menu after creation"
  keys X
  expect "exit=0" "exit through X"
}

start 'd:\stamps\mycoll'
if expect "Create them (Y/N)?" "the creation screen for d:\\stamps\\mycoll"; then
  shows MYCOLL D: 'D:\STAMPS\'
  create_and_exit
  [ -f "$WORK/d/Stamps/MYCOLL.DAT" ] || { flunk "no d/Stamps/MYCOLL.DAT"; ls -R "$WORK/d"; }
  [ ! -e "$WORK/d/STAMPS" ] || flunk "a second directory STAMPS was made"
fi

# A dot in a directory of the host path does not cut the path short.
host_dir="$WORK/h.x/Coll"
upper_dir=$(tr '[:lower:]' '[:upper:]' <<<"Z:$host_dir/" | tr / '\\')
start "$host_dir/coll.dat"
if expect "Create them (Y/N)?" "the creation screen for a host path"; then
  shows COLL Z: "$upper_dir"
  create_and_exit
  made=$(cd "$WORK" && find . -name '*.DAT' | sort | tr '\n' ' ')
  [ "$made" = "./d/Stamps/MYCOLL.DAT ./h.x/Coll/COLL.DAT " ] || flunk "the data files made are: $made"
fi

exit $fail
