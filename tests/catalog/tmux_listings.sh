#!/bin/bash
# The listing actions in the real binary at 80 x 25: a catalog made with "Y" in a new
# directory, one listing added, viewed by its identification, and the statistics screen,
# each compared at exact rows and columns. Run with the binary's path as $1.
export LC_ALL=C.UTF-8
source "$(dirname "${BASH_SOURCE[0]}")/../support/tmux-lib.sh" "$@"

field() { [ -n "$1" ] && text "$1"; keys Enter; }  # one form field: text, then Enter

start_program "$WORK"

expect "Data Files do not exist. Create them (Y/N)?" "the creation screen" || exit 1
keys Y Enter
expect "STAMP INVENTORY/CATALOG SYSTEM" "the main menu" || exit 1

# Add one listing: the 21 fields of the form, accept, back to the menu.
keys 2
expect "Add Stamp Listing" "the add screen" || exit 1
expect "Enter Catalog Type of New Listing" "the first field's prompt"
for v in sc 1234 a mi C77 "" 5c 1932-07-01 "Washington, carmine" 11 Bicentennial 1000000 4 \
         1.25 .2 12.5 30 3 12 1 ""; do
  field "$v"
done
expect "Press ENTER to accept Entry" "the accept prompt"
keys Enter
expect "or    Pg Dn  for the Next New Entry" "the browse line after storing"
keys Enter
expect "STAMP INVENTORY/CATALOG SYSTEM" "the main menu after adding"

# View it by its primary identification.
keys 1
expect "Display Stamp Listing" "the view screen" || exit 1
expect "Enter Catalog Type to Display" "the key entry prompt"
at 10 10 "Catalog Type    :  "
field sc
field 1234
field a
expect "Pg Up for Previous or Pg Dn for Next" "the listing shown"
at 5 30 "Display Stamp Listing"
at 7 10 "Catalog Type : SC  Catalog Number : 1234         Variety : a"
at 8 10 "AlternateType: MI  AlternateNumber: C77          Variety :  "
at 9 10 "Denomination    : 5c          Issue Date      : 1932-07-01"
at 10 10 "Description     : Washington, carmine           "
at 11 10 "Perforation     : 11          Series     : Bicentennial        "
at 12 10 "Quantity Issued :    1000000  Number in PB/LP :   4"
at 14 10 "Mint   Value    :       1.25  Mint   Inv      :   3"
at 15 10 "Used   Value    :       0.20  Used   Inv      :  12"
at 16 10 "PB/LP  Value    :      12.50  PB/LP  Inv      :   1"
at 17 10 "FDC    Value    :      30.00  FDC    Inv      :   0"
at 22 10 "Press  ENTER  to Return to Main Menu"
at 2 3 "┌──"
at 7 3 "│"
keys Enter
expect "STAMP INVENTORY/CATALOG SYSTEM" "the main menu after viewing"

# Statistics: the header record and the listing.
keys 8
expect "Database Statistics" "the statistics screen" || exit 1
at 7 31 "Database Statistics"
at 9 10 "The Total Number  of Records  is:      2"
at 10 10 "The Number of Records  in use is:      1"
at 11 10 "The Database Filename  in use is: StampFil"
at 12 10 "The Default  Drive     in use is: C:"
at 13 10 "The Default  Directory in use is: C:\\"
at 16 30 "Corvinal Version 2.20"
at 25 10 "Press any key to continue..."
keys x
expect "STAMP INVENTORY/CATALOG SYSTEM" "the main menu after statistics"

# The listing is on disk before the program ends.
size=$(stat -c %s "$WORK/StampFil.DAT")
[ "$size" = 322 ] || flunk "StampFil.DAT is $size bytes, expected 322"
keys X
expect "exit=0" "exit through X"
exit $fail
