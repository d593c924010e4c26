#!/usr/bin/env bash
# Host paths and names in the real binary: a catalog argument whose directory is longer
# than a catalog path may be is opened exactly where it was named, through a drive letter
# of its own, and the directory listing shows UTF-8 names in code page 437 and cuts a long
# name to one row.
# Usage: tmux_host_names.sh <path of the corvinal binary>
export LC_ALL=C.UTF-8
source "$(dirname "${BASH_SOURCE[0]}")/../support/tmux-lib.sh" "$@"

dir="$WORK/Documents/Stamp Collection/Great Britain"
mkdir -p "$dir" "$WORK/c"
long=$(printf 'L%.0s' $(seq 1 97))
: >"$dir/$long"
: >"$dir/Timbres été.txt"
: >"$dir/euro€.txt"
[ ${#dir} -gt 40 ] || { echo "FAIL: the fixture's directory is too short"; exit 1; }

start_program "$WORK/c" -- "$dir/gb.dat"
need "Create them (Y/N)?" "the creation question"
capture
at 4 15 "The Default  Drive     is: D:"
at 5 15 "The Default  Directory is: D:\\"
keys y Enter
need "STAMP INVENTORY/CATALOG SYSTEM" "the main menu"
for ext in DAT IN1 IN2; do
  [ -e "$dir/GB.$ext" ] || flunk "GB.$ext was not made in the named directory: $(ls "$dir")"
done
[ -z "$(find "$WORK" -maxdepth 3 -iname '*.DAT' -not -path "$dir/*")" ] ||
  flunk "a catalog file was made elsewhere: $(find "$WORK" -iname '*.DAT')"

# The listing of D:\ (the named directory): one row per entry.
keys 6
need "Corvinal Utilities" "the utilities"
keys d
need "Desired Directory Mask:" "the mask"
text 'D:\*.*'
keys Enter
need "Press any key to continue..." "the listing"
capture
at 1 4 "Directory of D:\\*.*"
at 4 4 "euro?.txt "
at 5 4 "GB.DAT "
# The long name (cut to 52 characters and the marker, its size and date behind it) keeps
# one row: the next entry is on the row after it.
r=$(grep -n '^   LLLL' <<<"$screen" | cut -d: -f1)
if [ -z "$r" ]; then
  flunk "the long name is not listed"
else
  at "$r" 4 "$(printf 'L%.0s' $(seq 1 52))»          0  "
  at $((r + 1)) 4 "Timbres été.txt "
  grep -qE "^     [0-9]+ Bytes Free" <<<"$(row $((r + 3)))" ||
    flunk "the free space line is not where the entries end: $(row $((r + 3)))"
fi
keys x
need "Corvinal Utilities" "the utilities after the listing"
keys q
need "STAMP INVENTORY/CATALOG SYSTEM" "the main menu after the utilities"
keys X
expect "exit=0" "the end"
exit $fail
