#!/usr/bin/env bash
# The real binary in a real terminal (tmux, 80 x 25): the main menu at its rows and columns
# with the Unicode frame, the highlight following Up and Down, X ending with exit code 0 and
# the terminal restored, monochrome under NO_COLOR, and SIGTERM/SIGHUP restoring the terminal.
# Usage: tmux_main_menu.sh /path/to/corvinal
source "$(dirname "${BASH_SOURCE[0]}")/../support/tmux-lib.sh" "$@"

row_now() { pane | sed -n "${1}p" | sed 's/[[:space:]]*$//'; }  # a row as shown now, trimmed
rep() { local s=""; for ((i = 0; i < $2; i++)); do s+="$1"; done; printf '%s' "$s"; }
alternate_on() { T display -p -t "$SESSION" '#{alternate_on}'; }

# The escape sequences in force just before `text` on a row of the coloured capture.
style_before() {
  pane -e | sed -n "${1}p" | awk -v t="$2" '{ i = index($0, t); print substr($0, 1, i - 1) }' |
    grep -o $'\e\\[[0-9;]*m' | tr -d '\n'
}

run_program() {  # from the shell, with extra environment as arguments
  keys "clear; cd $WORK && env LANG=C.UTF-8 $* sh -c 'echo \$\$ > $WORK/pid; exec $BIN'; echo EXIT=\$?" Enter
}

start_shell

# --- colour: layout, frame characters, highlight --------------------------------------------
run_program
wait_for_menu || flunk "the main menu did not appear"

[ "$(alternate_on)" = 1 ] || flunk "the program does not use the alternate screen"

expect_row() {
  local got
  got=$(row_now "$1")
  [ "$got" = "$2" ] || flunk "row $1: expected [$2] got [$got]"
}
pad="            "  # columns 1 to 12
expect_row 3 "$pad┌$(rep ─ 52)┐"
expect_row 4 "$pad│ $(rep ▄ 50) │"
expect_row 5 "$pad│$(rep ' ' 52)│"
expect_row 6 "$pad│$(rep ' ' 11)STAMP INVENTORY/CATALOG SYSTEM$(rep ' ' 11)│"
expect_row 8 "$pad│    1 - View   a Stamp Catalog Listing$(rep ' ' 14)│"
expect_row 12 "$pad│    5 - Print or Display a Report$(rep ' ' 19)│"
expect_row 13 "$pad│    6 - Perform  Utilities$(rep ' ' 26)│"
expect_row 16 "$pad│    X - Exit Program$(rep ' ' 32)│"
expect_row 18 "$pad│ $(rep ▀ 50) │"
expect_row 19 "$pad└$(rep ─ 52)┘"
expect_row 21 "${pad}Enter Choice or use arrow key and press <ENTER>"
expect_row 1 ""

normal=$(style_before 8 "View   a")
high=$(style_before 16 "Exit Program")
[ -n "$high" ] && [ "$high" != "$normal" ] || flunk "Exit Program is not highlighted at first display"
grep -q $'\e\\[4[0-7]m\|\e\\[48;' <<<"$(pane -e)" || flunk "no colour was sent in colour mode"

keys Up
wait_until '[ "$(style_before 15 "Display  Statistics")" = "$high" ]' ||
  flunk "Up did not highlight Display Statistics"
[ "$(style_before 16 "Exit Program")" = "$normal" ] || flunk "Up left Exit Program highlighted"
keys Down
wait_until '[ "$(style_before 16 "Exit Program")" = "$high" ]' ||
  flunk "Down did not come back to Exit Program"
[ "$(style_before 15 "Display  Statistics")" = "$normal" ] || flunk "Down left Display Statistics highlighted"

# Switch Catalog shows nothing of its own: the menu comes back, its item highlighted.
keys Up Up
wait_until '[ "$(style_before 14 "Switch   Catalog")" = "$high" ]' ||
  flunk "Up Up did not highlight Switch Catalog"
keys Enter
wait_for "STAMP INVENTORY/CATALOG SYSTEM" || flunk "the menu was not redrawn after Enter"
wait_until '[ "$(style_before 14 "Switch   Catalog")" = "$high" ]' ||
  flunk "the chosen item is not highlighted after its action"
expect_row 3 "$pad┌$(rep ─ 52)┐"

keys X
wait_for "EXIT=0" || flunk "X did not end the program with exit code 0 ($(pane | grep EXIT=))"
wait_until '[ "$(alternate_on)" = 0 ]' || flunk "the alternate screen was not left"
pane | grep -qF "STAMP INVENTORY" && flunk "the menu is still on the shell's screen"
pane | tail -n +2 | grep -q 'READY\$' || flunk "the shell prompt did not come back"

# --- monochrome under NO_COLOR --------------------------------------------------------------
run_program NO_COLOR=1
wait_for_menu || flunk "the monochrome menu did not appear"
mono=$(pane -e)
if grep -q $'\e\\[[0-9;]*\\(3[0-7]\\|4[0-7]\\|9[0-7]\\|10[0-7]\\|38;\\|48;\\)' <<<"$mono"; then
  flunk "colour was sent under NO_COLOR"
fi
grep -q $'\e\\[[0-9;]*7[;m]' <<<"$(pane -e | sed -n 16p)" ||
  flunk "the highlighted item is not in reverse video in monochrome"
[ "$(row_now 3)" = "$pad┌$(rep ─ 52)┐" ] || flunk "monochrome frame: $(row_now 3)"
keys x
wait_for "EXIT=0" || flunk "x did not end the monochrome program with exit code 0"

# --- SIGTERM and SIGHUP restore the terminal ------------------------------------------------
for sig in TERM HUP; do
  run_program
  wait_for_menu || flunk "the menu did not appear before SIG$sig"
  kill -"$sig" "$(cat "$WORK/pid")"
  wait_for "EXIT=143" || flunk "SIG$sig did not end the program with code 143 ($(pane | grep EXIT=))"
  wait_until '[ "$(alternate_on)" = 0 ]' || flunk "SIG$sig left the alternate screen on"
  pane | grep -qF "STAMP INVENTORY" && flunk "SIG$sig left the menu on the shell's screen"
done

if [ "$fail" -ne 0 ]; then
  echo "--- last screen ---"
  pane
  exit 1
fi
echo "main menu in tmux: ok"
