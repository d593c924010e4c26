#!/usr/bin/env bash
# The real binary in an 80 x 24 terminal, the size most terminals open at: every screen is
# usable. The window shows rows 1 to 24 of the screen, or rows 2 to 25 while row 25 holds the
# pause; each check names the window row (1 to 24) where the text must be seen.
# Usage: tmux_window_24_rows.sh <path of the corvinal binary>
export LC_ALL=C.UTF-8
source "$(dirname "${BASH_SOURCE[0]}")/../support/tmux-lib.sh" "$@"
WINDOW_ROWS=24

menu="STAMP INVENTORY/CATALOG SYSTEM"
pause="         Press any key to continue..."
field() { [ -n "$1" ] && text "$1"; keys Enter; }

# Window row $1 begins with the text (after the given number of leading blanks, if any).
row_is() {  # window row, text at column 1
  local got
  got=$(row "$1")
  [ "${got:0:${#2}}" = "$2" ] || flunk "window row $1 is \"$got\", expected \"$2\""
}
shows() {  # text, what it shows: the text is on the screen now (waits for it)
  expect "$1" "$2" >/dev/null
}
rows_of_window() {
  local n
  n=$(pane | wc -l)
  [ "$n" = 24 ] || flunk "the pane has $n rows"
}

mkdir -p "$WORK/c"
start_program "$WORK/c"

# --- the creation screen ---------------------------------------------------------------
need "Data Files do not exist. Create them (Y/N)?" "the creation question"
rows_of_window
at 3 15 "The Database Filename  is: StampFil"
at 11 15 "Data Files do not exist. Create them (Y/N)?"
at 23 10 "Enter Y to create files N to continue"
keys Y Enter

# --- the main menu ---------------------------------------------------------------------
need "$menu" "the main menu"
at 6 25 "$menu"
at 16 18 "X - Exit Program"
at 21 13 "Enter Choice or use arrow key and press <ENTER>"

# --- add: the form, the prompts on rows 22 and 23 ----------------------------------------
keys 2
need "Enter Catalog Type of New Listing" "the add screen's first prompt"
at 23 10 "Enter Catalog Type of New Listing"
for v in sc 1234 a mi C77 "" 5c 1932-07-01 "Washington, carmine" 11 Bicentennial 1000000 4 \
         1.25 .2 12.5 30 3 12 1 ""; do
  field "$v"
done
shows "Press ENTER to accept Entry" "the accept prompt"
at 22 10 "Press ENTER to accept Entry"
at 23 10 "   or   M   to Modify Entry"
keys Enter
shows "for the Next New Entry" "the browse line after storing"
keys Enter
need "$menu" "the menu after adding"

# --- view: the key entry, the listing, the prompt on row 22 ------------------------------
keys 1
need "Enter Catalog Type to Display" "the view screen"
at 10 10 "Catalog Type    :  "
field sc
field 1234
field a
shows "Press  ENTER  to Return to Main Menu" "the listing shown"
at 5 30 "Display Stamp Listing"
at 7 10 "Catalog Type : SC  Catalog Number : 1234         Variety : a"
at 22 10 "Press  ENTER  to Return to Main Menu"
keys Enter
need "$menu" "the menu after viewing"

# --- update: the bar on row 22 ---------------------------------------------------------
keys 3
need "Update Stamp Listing" "the update screen"
field sc
field 1234
field a
shows "Update Entire Listings" "the update bar"
capture
grep -qF "Select:   Listings   Values   Inventory   Quit" <<<"$(row 22)" ||
  flunk "the update bar is not on window row 22: $(row 22)"
keys Escape
need "$menu" "the menu after the update bar"

# --- statistics: the pause on row 25, so the window shows rows 2 to 25 -----------------
keys 8
need "Press any key to continue..." "the statistics pause"
at 6 31 "Database Statistics"
at 8 10 "The Total Number  of Records  is:      2"
at 15 30 "Corvinal Version 2.20"
row_is 24 "$pause"
keys x
need "$menu" "the menu after statistics"
at 6 25 "$menu"  # rows 1 to 24 again

# --- reports: the bars, then the screen report with its pauses ---------------------------
keys 5
need "Full Stamp Description (80 col)" "the type bar"
capture
grep -qF "Corvinal Reports" <<<"$screen" || flunk "the reports title is not shown"
keys d
shows "Report to include entire Catalog" "the range bar"
keys c
shows "Send Report to Screen" "the destination bar"
keys s
need "Press any key to continue..." "the screen report's pause"
row_is 24 "$pause"
capture
grep -qF "Washington, carmine" <<<"$screen" || flunk "the report's listing is not shown"
keys x
need "$menu" "the menu after the report"

# --- utilities and the directory screens: bars on rows 2 and 3 ---------------------------
keys 6
need "Corvinal Utilities" "the utilities screen"
capture
grep -qF "Import" <<<"$(row 2)$(row 3)" || flunk "the utilities bar is not on rows 2 and 3: $(row 2) / $(row 3)"
keys p
need "Directory Path Utilities" "the directory path screen"
capture
grep -qF "Make New" <<<"$(row 3)" || flunk "the directory bar is not on window row 3: $(row 3)"
at 11 10 "Current directory is C:\\"
keys q
need "Corvinal Utilities" "the utilities after the path screen"

# The directory listing: 30 files make two pages, each with its pause in sight.
for i in $(seq -w 1 30); do : >"$WORK/c/FILE$i.TXT"; done
keys d
need "Desired Directory Mask:" "the directory mask"
keys Enter
need "Press any key to continue..." "the first listing page"
row_is 24 "$pause"
# Rows 2 to 25: the twenty entries of rows 4 to 23 on window rows 3 to 22.
at 3 4 "FILE01.TXT"
at 22 4 "FILE20.TXT"
keys x
need "FILE30.TXT" "the second listing page"
need "Press any key to continue..." "the second page's pause"
row_is 24 "$pause"
capture
grep -qE "^     [0-9]+ Bytes Free" <<<"$screen" || flunk "no free space line on the last page"
keys x
need "Corvinal Utilities" "the utilities after the listing"
keys q
need "$menu" "the menu after the utilities"
keys X
need "exit=0" "the end through X"

# --- the fatal error box -------------------------------------------------------------------
# No file may grow (the size limit 0), so the first add cannot be stored.
new_session "cd $(shell_quote "$WORK/c") && trap '' XFSZ && ulimit -f 0 && $(shell_quote "$BIN"); echo \"exit=\$?\"; sleep 60" \
  -e LANG=C.UTF-8 -e TERM=xterm
need "$menu" "the menu with no room to write"
keys 2
need "Enter Catalog Type of New Listing" "the add screen with no room to write"
for v in sc 99 "" "" "" "" "" "" "" "" "" "" "" "" "" "" "" "" "" "" ""; do field "$v"; done
shows "Press ENTER to accept Entry" "the accept prompt with no room to write"
keys Enter
need "Corvinal Error" "the fatal error box"
capture
grep -qF "for more information" <<<"$screen" || flunk "the error box's message is not shown"
keys x
need "exit=1" "the end after the fatal error"

exit $fail
