#!/bin/bash
# The command-line path chooses where the catalog lives: "d:\stamps\mycoll" with D: mapped
# means D:\STAMPS\ and MYCOLL, found in the case the host has ("Stamps"); a host path
# "/.../coll.dat" means that directory on Z:. Run with the binary's path as $1.
set -u
bin=$1
tmp=$(mktemp -d)
sock=""
runs=0
trap 'tmux -L "$sock" kill-server 2>/dev/null; rm -rf "$tmp"' EXIT
fail=0
screen=""
mkdir -p "$tmp/c" "$tmp/d/Stamps" "$tmp/h.x/Coll"

start() {  # argument; starts the program in $tmp/c with D: on $tmp/d, in a fresh server
  [ -n "$sock" ] && tmux -L "$sock" kill-server 2>/dev/null
  runs=$((runs + 1))
  sock="corvinal-location-$$-$runs"
  tmux -L "$sock" -f /dev/null new-session -d -x 80 -y 25 -e LANG=C.UTF-8 -e TERM=xterm \
    -e "CORVINAL_DRIVES=D=$tmp/d" "cd '$tmp/c' && '$bin' '$1'; echo \"exit=\$?\"; sleep 60"
}

wait_for() {  # waits up to 10 s for the text on the screen
  for _ in $(seq 1 100); do
    screen=$(tmux -L "$sock" capture-pane -p 2>/dev/null)
    if grep -qF -- "$1" <<<"$screen"; then return 0; fi
    sleep 0.1
  done
  return 1
}

expect() {  # text, what it is
  if ! wait_for "$1"; then
    echo "FAIL: $2: \"$1\" never appeared; the pane shows:"
    echo "$screen"
    fail=1
    return 1
  fi
}

shows() {  # the creation screen names the catalog's name, drive and directory
  grep -qF -- "The Database Filename  is: $1" <<<"$screen" ||
    { echo "FAIL: the name is not $1"; echo "$screen"; fail=1; }
  grep -qF -- "The Default  Drive     is: $2" <<<"$screen" ||
    { echo "FAIL: the drive is not $2"; echo "$screen"; fail=1; }
  grep -qF -- "The Default  Directory is: $3" <<<"$screen" ||
    { echo "FAIL: the directory is not $3"; echo "$screen"; fail=1; }
}

create_and_exit() {  # answers Y, leaves through X
  tmux -L "$sock" send-keys Y Enter
  expect "STAMP INVENTORY/CATALOG SYSTEM" "the main menu after creation"
  tmux -L "$sock" send-keys X
  expect "exit=0" "exit through X"
}

start 'd:\stamps\mycoll'
if expect "Create them (Y/N)?" "the creation screen for d:\\stamps\\mycoll"; then
  shows MYCOLL D: 'D:\STAMPS\'
  create_and_exit
  [ -f "$tmp/d/Stamps/MYCOLL.DAT" ] || { echo "FAIL: no d/Stamps/MYCOLL.DAT"; ls -R "$tmp/d"; fail=1; }
  [ ! -e "$tmp/d/STAMPS" ] || { echo "FAIL: a second directory STAMPS was made"; fail=1; }
fi

# A dot in a directory of the host path does not cut the path short.
host_dir="$tmp/h.x/Coll"
upper_dir=$(tr '[:lower:]' '[:upper:]' <<<"Z:$host_dir/" | tr / '\\')
start "$host_dir/coll.dat"
if expect "Create them (Y/N)?" "the creation screen for a host path"; then
  shows COLL Z: "$upper_dir"
  create_and_exit
  made=$(cd "$tmp" && find . -name '*.DAT' | sort | tr '\n' ' ')
  if [ "$made" != "./d/Stamps/MYCOLL.DAT ./h.x/Coll/COLL.DAT " ]; then
    echo "FAIL: the data files made are: $made"
    fail=1
  fi
fi

exit $fail
