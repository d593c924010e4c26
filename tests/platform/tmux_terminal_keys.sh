#!/bin/bash
# Keys beyond plain ASCII in the real binary: é, £, F12 and Ctrl-Right each end the
# any-key pause; é typed into a text field stores nothing; é then 7 then Enter as the
# first keys of a value field holding 12.50 is a key, then 7 typed in front of the old
# value, which does not convert: the field beeps and starts again from 12.50, which
# Enter keeps. Run with the binary's path as $1.
export LC_ALL=C.UTF-8
source "$(dirname "${BASH_SOURCE[0]}")/../support/tmux-lib.sh" "$@"

field() { [ -n "$1" ] && text "$1"; keys Enter; }  # one form field: text, then Enter
menu="STAMP INVENTORY/CATALOG SYSTEM"
pause="Press any key to continue..."

start_program "$WORK"
need "Data Files do not exist. Create them (Y/N)?" "the creation screen"
keys Y Enter
need "$menu" "the main menu"

# One listing; its description typed as é, "Lily", é.
keys 2
need "Enter Catalog Type of New Listing" "the add form"
for v in sc 1 a "" "" "" 5c 1901; do field "$v"; done
text "é"
text "Lily"
text "é"
keys Enter
for v in 11 "" "" "" 12.5 "" "" "" "" "" "" ""; do field "$v"; done
need "Press ENTER to accept Entry" "the accept prompt"
keys Enter
expect "or    Pg Dn  for the Next New Entry" "the browse line after storing"
keys Enter
need "$menu" "the main menu after adding"
# The description is stored as a counted string of four characters.
LC_ALL=C grep -q $'\x04Lily' "$WORK/StampFil.DAT" || flunk "the description is not \"Lily\""

# The statistics screen ends in the any-key pause; each key ends it, and what an
# extended key leaves behind (its scan code) does nothing in the main menu.
for key in é £ F12 C-Right; do
  keys 8
  if expect "$pause" "the pause of the statistics screen before $key"; then
    case $key in
      é | £) text "$key" ;;
      *) keys "$key" ;;
    esac
    expect "$menu" "the main menu after $key at the pause"
    at 6 25 "STAMP INVENTORY/CATALOG SYSTEM"
    grep -qF "$pause" <<<"$screen" && flunk "$key did not end the pause"
  fi
done

# Update the listing's values: the first field is the mint value, 12.50.
keys 3
need "Enter Catalog Type to Update" "the key entry of Update"
field sc
field 1
field a
need "Values" "the bar of Update"
keys V
need "Mint   Value    :" "the value form"
sleep 0.3
capture
at 14 28 "     12.50"
text "é"
text "7"
sleep 0.3
capture
at 14 28 "7     12.5"
keys Enter
sleep 0.3
capture
at 14 28 "     12.50"
keys Enter Enter Enter Enter
need "Press ENTER to accept Entry" "the accept prompt of Update"
keys Enter
expect "Pg Dn" "the browse line after the update"
keys Enter
need "$menu" "the main menu after updating"

keys 1
need "Enter Catalog Type to Display" "the key entry of View"
field sc
field 1
field a
need "Pg Up for Previous or Pg Dn for Next" "the listing shown"
at 10 10 "Description     : Lily                          "
at 14 10 "Mint   Value    :      12.50"
keys Enter
need "$menu" "the main menu after viewing"
keys X
expect "exit=0" "exit through X"
exit $fail
