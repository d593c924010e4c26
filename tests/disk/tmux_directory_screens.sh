#!/usr/bin/env bash
# The utilities' File Name, Directory, Path and Drive screens in a real 80 x 25 terminal:
# a new data file name leads to the creation screen for it, the new catalog shows up in the
# directory listing, and changing the directory or the drive offers a catalog there.
# Usage: tmux_directory_screens.sh <path of the corvinal binary>
set -u

BIN=$(readlink -f "${1:?usage: $0 <corvinal binary>}")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/corvinal-tmux-XXXXXX")
SOCKET="corvinal-dirs-$$"
SESSION=dirs
FAILED=0

cleanup() {
  tmux -L "$SOCKET" kill-server 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

screen() { tmux -L "$SOCKET" capture-pane -p -t "$SESSION"; }
keys() { tmux -L "$SOCKET" send-keys -t "$SESSION" "$@"; }
literal() { tmux -L "$SOCKET" send-keys -t "$SESSION" -l "$1"; }

# Waits until the screen shows the text (fixed string), up to 10 seconds.
wait_for() {
  local text=$1 i
  for ((i = 0; i < 100; i++)); do
    if screen | grep -qF -- "$text"; then return 0; fi
    sleep 0.1
  done
  echo "FAIL: timed out waiting for: $text" >&2
  echo "---- screen ----" >&2
  screen >&2
  echo "----------------" >&2
  FAILED=1
  exit 1
}

expect_file() {
  if [[ ! -e "$1" ]]; then
    echo "FAIL: expected file $1" >&2
    ls -la "$(dirname "$1")" >&2
    FAILED=1
    exit 1
  fi
}

mkdir -p "$WORK/c" "$WORK/d"
cd "$WORK/c" || exit 1
tmux -L "$SOCKET" -f /dev/null new-session -d -s "$SESSION" -x 80 -y 25 \
  "env LANG=C.UTF-8 TERM=xterm-256color CORVINAL_DRIVES='D=$WORK/d' '$BIN'; echo CORVINAL-ENDED $?; sleep 30"

# No catalog in the start directory: decline to create StampFil.
wait_for "Create them (Y/N)?"
literal "n"; keys Enter
wait_for "STAMP INVENTORY/CATALOG SYSTEM"

# File Name: a new base name, then Quit offers to create the catalog under it.
literal "6"
wait_for "Corvinal Utilities"
literal "f"
wait_for "Desired Data  File Name:"
screen | grep -qF "Current Data  File Name is StampFil" || { echo "FAIL: old name not shown" >&2; exit 1; }
literal "mycoll.dat"; keys Enter
wait_for "Corvinal Utilities"
literal "q"
wait_for "The Database Filename  is: mycoll"
literal "y"; keys Enter
wait_for "STAMP INVENTORY/CATALOG SYSTEM"
expect_file "$WORK/c/mycoll.DAT"
expect_file "$WORK/c/mycoll.IN1"
expect_file "$WORK/c/mycoll.IN2"

# Directory: the new catalog files are listed.
literal "6"
wait_for "Corvinal Utilities"
literal "d"
wait_for "Desired Directory Mask:"
keys Enter
wait_for "Directory of C:\\*.*"
for name in mycoll.DAT mycoll.IN1 mycoll.IN2; do
  screen | grep -qE "^   $name +[0-9]+ +[0-9 ]?[0-9]-[ 0-9]?[0-9]-[0-9]{4}" ||
    { echo "FAIL: $name not listed" >&2; screen >&2; exit 1; }
done
screen | grep -qE "^     [0-9]+ Bytes Free" || { echo "FAIL: no free space line" >&2; screen >&2; exit 1; }
wait_for "Press any key to continue..."
literal " "
wait_for "Corvinal Utilities"

# Path: make and enter a new directory; leaving offers a catalog there.
literal "p"
wait_for "Directory Path Utilities"
literal "m"
wait_for "Make new directory:"
literal "NEWSUB"; keys Enter
wait_for "Current directory is C:\\"
literal "c"
wait_for "Change to directory:"
literal "NEWSUB"; keys Enter
wait_for "Current directory is C:\\NEWSUB"
literal "q"
wait_for "Corvinal Utilities"
[[ -d "$WORK/c/NEWSUB" ]] || { echo "FAIL: NEWSUB not made" >&2; exit 1; }
literal "q"
wait_for "The Default  Directory is: C:\\NEWSUB"
literal "n"; keys Enter
wait_for "STAMP INVENTORY/CATALOG SYSTEM"

# Drive: reached with the arrow keys (d chooses Directory); D: has no catalog either.
literal "6"
wait_for "Corvinal Utilities"
keys Right Right
wait_for "Select Default Drive"
keys Enter
wait_for "CHANGE DEFAULT DRIVE"
literal "d"; keys Enter
wait_for "Corvinal Utilities"
literal "q"
wait_for "The Default  Drive     is: D:"
screen | grep -qF "The Default  Directory is: D:\\" || { echo "FAIL: D: directory not shown" >&2; screen >&2; exit 1; }
literal "n"; keys Enter
wait_for "STAMP INVENTORY/CATALOG SYSTEM"

literal "x"
wait_for "CORVINAL-ENDED 0"
[[ $FAILED -eq 0 ]] && echo "PASS: directory screens"
