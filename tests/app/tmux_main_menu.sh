#!/usr/bin/env bash
# The real binary in a real terminal (tmux, 80 x 25): the main menu at its rows and columns
# with the Unicode frame, the highlight following Up and Down, X ending with exit code 0 and
# the terminal restored, monochrome under NO_COLOR, and SIGTERM/SIGHUP restoring the terminal.
# Usage: tmux_main_menu.sh /path/to/corvinal
set -u

BIN=$(readlink -f "$1")
SOCK="corvinal-test-$$"
WORK=$(mktemp -d)
FAILS=0

T() { tmux -L "$SOCK" "$@"; }
cleanup() {
  T kill-server 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  FAILS=$((FAILS + 1))
}

screen() { T capture-pane -p -t main; }
screen_e() { T capture-pane -p -e -t main; }
row() { screen | sed -n "${1}p" | sed 's/[[:space:]]*$//'; }
rep() { local s=""; for ((i = 0; i < $2; i++)); do s+="$1"; done; printf '%s' "$s"; }

# Waits until the pane shows the text; false after about 10 seconds.
wait_for() {
  for _ in $(seq 1 100); do
    if screen | grep -qF -- "$1"; then return 0; fi
    sleep 0.1
  done
  return 1
}

# Waits for the main menu; a catalog that does not exist yet is declined.
wait_for_menu() {
  for _ in $(seq 1 100); do
    local s
    s=$(screen)
    if grep -qF "Create them" <<<"$s"; then
      T send-keys -t main n Enter
      sleep 0.3
    elif grep -qF "STAMP INVENTORY/CATALOG SYSTEM" <<<"$s"; then
      sleep 0.2
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# The escape sequences in force just before `text` on a row of the coloured capture.
style_before() {
  screen_e | sed -n "${1}p" | awk -v t="$2" '{ i = index($0, t); print substr($0, 1, i - 1) }' |
    grep -o $'\e\\[[0-9;]*m' | tr -d '\n'
}

start_program() {  # extra environment as arguments
  T send-keys -t main "clear; cd $WORK && env LANG=C.UTF-8 $* sh -c 'echo \$\$ > $WORK/pid; exec $BIN'; echo EXIT=\$?" Enter
}

T -f /dev/null new-session -d -x 80 -y 25 -s main "env PS1='READY\$ ' bash --norc --noprofile"
T set-option -g status off
wait_for 'READY$' || fail "the shell did not start"

# --- colour: layout, frame characters, highlight --------------------------------------------
start_program
wait_for_menu || fail "the main menu did not appear"

[ "$(T display -p -t main '#{alternate_on}')" = 1 ] || fail "the program does not use the alternate screen"

expect_row() {
  local got
  got=$(row "$1")
  [ "$got" = "$2" ] || fail "row $1: expected [$2] got [$got]"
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
[ -n "$high" ] && [ "$high" != "$normal" ] || fail "Exit Program is not highlighted at first display"
grep -q $'\e\\[4[0-7]m\|\e\\[48;' <<<"$(screen_e)" || fail "no colour was sent in colour mode"

T send-keys -t main Up
sleep 0.3
[ "$(style_before 15 "Display  Statistics")" = "$high" ] || fail "Up did not highlight Display Statistics"
[ "$(style_before 16 "Exit Program")" = "$normal" ] || fail "Up left Exit Program highlighted"
T send-keys -t main Down
sleep 0.3
[ "$(style_before 16 "Exit Program")" = "$high" ] || fail "Down did not come back to Exit Program"
[ "$(style_before 15 "Display  Statistics")" = "$normal" ] || fail "Down left Display Statistics highlighted"

# Switch Catalog shows nothing of its own: the menu comes back, its item highlighted.
T send-keys -t main Up Up
sleep 0.2
T send-keys -t main Enter
sleep 0.5
wait_for "STAMP INVENTORY/CATALOG SYSTEM" || fail "the menu was not redrawn after Enter"
[ "$(style_before 14 "Switch   Catalog")" = "$high" ] || fail "the chosen item is not highlighted after its action"
expect_row 3 "$pad┌$(rep ─ 52)┐"

T send-keys -t main X
wait_for "EXIT=0" || fail "X did not end the program with exit code 0 ($(screen | grep EXIT=))"
sleep 0.2
[ "$(T display -p -t main '#{alternate_on}')" = 0 ] || fail "the alternate screen was not left"
screen | grep -qF "STAMP INVENTORY" && fail "the menu is still on the shell's screen"
screen | tail -n +2 | grep -q 'READY\$' || fail "the shell prompt did not come back"

# --- monochrome under NO_COLOR --------------------------------------------------------------
start_program NO_COLOR=1
wait_for_menu || fail "the monochrome menu did not appear"
mono=$(screen_e)
if grep -q $'\e\\[[0-9;]*\\(3[0-7]\\|4[0-7]\\|9[0-7]\\|10[0-7]\\|38;\\|48;\\)' <<<"$mono"; then
  fail "colour was sent under NO_COLOR"
fi
grep -q $'\e\\[[0-9;]*7[;m]' <<<"$(screen_e | sed -n 16p)" ||
  fail "the highlighted item is not in reverse video in monochrome"
[ "$(row 3)" = "$pad┌$(rep ─ 52)┐" ] || fail "monochrome frame: $(row 3)"
T send-keys -t main x
wait_for "EXIT=0" || fail "x did not end the monochrome program with exit code 0"

# --- SIGTERM and SIGHUP restore the terminal ------------------------------------------------
for sig in TERM HUP; do
  start_program
  wait_for_menu || fail "the menu did not appear before SIG$sig"
  kill -"$sig" "$(cat "$WORK/pid")"
  wait_for "EXIT=143" || fail "SIG$sig did not end the program with code 143 ($(screen | grep EXIT=))"
  sleep 0.2
  [ "$(T display -p -t main '#{alternate_on}')" = 0 ] || fail "SIG$sig left the alternate screen on"
  screen | grep -qF "STAMP INVENTORY" && fail "SIG$sig left the menu on the shell's screen"
done

if [ "$FAILS" -ne 0 ]; then
  echo "--- last screen ---"
  screen
  exit 1
fi
echo "main menu in tmux: ok"
