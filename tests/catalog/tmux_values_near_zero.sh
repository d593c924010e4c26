#!/bin/bash
# Negative values that round to zero keep their minus sign in the real binary: a listing
# added with a mint value of -0.001 and a used value of -0.004 (PB/LP 0, FDC left empty)
# shows "-0.00" on the listing screen, in a General report written to a file and in the
# SDF export, while the zeros show "0.00". Run with the binary's path as $1.
export LC_ALL=C.UTF-8
source "$(dirname "${BASH_SOURCE[0]}")/../support/tmux-lib.sh" "$@"

field() { [ -n "$1" ] && text "$1"; keys Enter; }  # one form field: text, then Enter
menu="STAMP INVENTORY/CATALOG SYSTEM"

start_program "$WORK"
need "Data Files do not exist. Create them (Y/N)?" "the creation screen"
keys Y Enter
need "$menu" "the main menu"

keys 2
need "Enter Catalog Type of New Listing" "the add form"
for v in sc 7 a "" "" "" 1c 1901 "Near zero" 12 "" "" "" -0.001 -0.004 0 "" "" "" "" ""; do
  field "$v"
done
need "Press ENTER to accept Entry" "the accept prompt"
keys Enter
expect "or    Pg Dn  for the Next New Entry" "the browse line after storing"
keys Enter
need "$menu" "the main menu after adding"

keys 1
need "Enter Catalog Type to Display" "the key entry of View"
field sc
field 7
field a
need "Pg Up for Previous or Pg Dn for Next" "the listing shown"
at 14 10 "Mint   Value    :      -0.00"
at 15 10 "Used   Value    :      -0.00"
at 16 10 "PB/LP  Value    :       0.00"
at 17 10 "FDC    Value    :       0.00"
keys Enter
need "$menu" "the main menu after viewing"

# The General layout: number in PB, then the four values in columns of 8.
keys 5
need "Corvinal Reports" "the reports screen"
keys g
need "Report to include entire Catalog" "the range bar"
keys c
need "Send Report to Screen" "the destination bar"
keys f
need "Enter Name of File to write Report to" "the file name prompt"
keys End
text "NEAR.TXT"
keys Enter
need "Press any key to continue..." "the pause after the report"
keys x
need "$menu" "the main menu after the report"
line=$(grep -a "Near zero" "$WORK/NEAR.TXT" | tr -d '\r')
[ "${line: -37}" = "   0    -0.00   -0.00    0.00    0.00" ] ||
  flunk "the report line ends in \"${line: -37}\""

keys 6
need "Corvinal Utilities" "the utilities screen"
keys E E A
need "Export File Name    : " "the export name field"
text "NEAR.SDF"
keys Enter
need "Corvinal Utilities" "the utilities screen after the export"
sdf=$(tr -d '\r\n' <"$WORK/NEAR.SDF")
[ "${sdf:119:32}" = "   -0.00   -0.00    0.00    0.00" ] ||
  flunk "the SDF values are \"${sdf:119:32}\""
keys Q
need "$menu" "the main menu after Quit"
keys X
expect "exit=0" "exit through X"
exit $fail
