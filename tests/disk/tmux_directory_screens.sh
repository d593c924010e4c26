#!/usr/bin/env bash
# The utilities' File Name, Directory, Path and Drive screens in a real 80 x 25 terminal:
# a new data file name leads to the creation screen for it, the new catalog shows up in the
# directory listing, and changing the directory or the drive offers a catalog there.
# Usage: tmux_directory_screens.sh <path of the corvinal binary>
source "$(dirname "${BASH_SOURCE[0]}")/../support/tmux-lib.sh" "$@"

expect_file() {
  if [[ ! -e "$1" ]]; then
    flunk "expected file $1"
    ls -la "$(dirname "$1")"
    exit 1
  fi
}

mkdir -p "$WORK/c" "$WORK/d"
start_program "$WORK/c" TERM=xterm-256color "CORVINAL_DRIVES=D=$WORK/d"

# No catalog in the start directory: decline to create StampFil.
need "Create them (Y/N)?"
text "n"; keys Enter
need "STAMP INVENTORY/CATALOG SYSTEM"

# File Name: a new base name, then Quit offers to create the catalog under it.
text "6"
need "Corvinal Utilities"
text "f"
need "Desired Data  File Name:"
capture
grep -qF "Current Data  File Name is StampFil" <<<"$screen" || { flunk "old name not shown"; exit 1; }
text "mycoll.dat"; keys Enter
need "Corvinal Utilities"
text "q"
need "The Database Filename  is: mycoll"
text "y"; keys Enter
need "STAMP INVENTORY/CATALOG SYSTEM"
expect_file "$WORK/c/mycoll.DAT"
expect_file "$WORK/c/mycoll.IN1"
expect_file "$WORK/c/mycoll.IN2"

# Directory: the new catalog files are listed.
text "6"
need "Corvinal Utilities"
text "d"
need "Desired Directory Mask:"
keys Enter
need "Directory of C:\\*.*"
for name in mycoll.DAT mycoll.IN1 mycoll.IN2; do
  capture
  grep -qE "^   $name +[0-9]+ +[0-9 ]?[0-9]-[ 0-9]?[0-9]-[0-9]{4}" <<<"$screen" ||
    { flunk "$name not listed"; echo "$screen"; exit 1; }
done
capture
grep -qE "^     [0-9]+ Bytes Free" <<<"$screen" || { flunk "no free space line"; echo "$screen"; exit 1; }
need "Press any key to continue..."
text " "
need "Corvinal Utilities"

# Path: make and enter a new directory; leaving offers a catalog there.
text "p"
need "Directory Path Utilities"
text "m"
need "Make new directory:"
text "NEWSUB"; keys Enter
need "Current directory is C:\\"
text "c"
need "Change to directory:"
text "NEWSUB"; keys Enter
need "Current directory is C:\\NEWSUB"
text "q"
need "Corvinal Utilities"
[[ -d "$WORK/c/NEWSUB" ]] || { flunk "NEWSUB not made"; exit 1; }
text "q"
need "The Default  Directory is: C:\\NEWSUB"
text "n"; keys Enter
need "STAMP INVENTORY/CATALOG SYSTEM"

# Drive: reached with the arrow keys (d chooses Directory); D: has no catalog either.
text "6"
need "Corvinal Utilities"
keys Right Right
need "Select Default Drive"
keys Enter
need "CHANGE DEFAULT DRIVE"
text "d"; keys Enter
need "Corvinal Utilities"
text "q"
need "The Default  Drive     is: D:"
capture
grep -qF "The Default  Directory is: D:\\" <<<"$screen" ||
  { flunk "D: directory not shown"; echo "$screen"; exit 1; }
text "n"; keys Enter
need "STAMP INVENTORY/CATALOG SYSTEM"

text "x"
need "exit=0"
[[ $fail -eq 0 ]] && echo "PASS: directory screens"
