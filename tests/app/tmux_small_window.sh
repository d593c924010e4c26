#!/usr/bin/env bash
# The real binary in windows of other sizes: smaller than 80 x 24 a notice wrapped to the
# width names the size needed and the size now, keys typed meanwhile are thrown away, and
# q or Ctrl-C ends the program with exit code 0; larger than 80 x 25 the screen is centred
# in the border colour.
# Usage: tmux_small_window.sh /path/to/corvinal
export LC_ALL=C.UTF-8
source "$(dirname "${BASH_SOURCE[0]}")/../support/tmux-lib.sh" "$@"

resize() { T resize-window -t "$SESSION" -x "$1" -y "$2"; }
alternate_on() { T display -p -t "$SESSION" '#{alternate_on}'; }
notice() {
  echo "Corvinal needs a window of at least 80 x 24 characters; this one is $1 x $2." \
    "Make the window larger, or press q to quit."
}
# The notice as the pane shows it, its lines joined with single blanks.
shown_notice() { pane | sed '/^[[:space:]]*$/d; s/[[:space:]]*$//' | tr '\n' ' ' | sed 's/ $//'; }
wait_notice() {  # width, height: true once the whole notice for that size is shown
  local i
  for ((i = 0; i < 50; i++)); do
    [ "$(shown_notice)" = "$(notice "$1" "$2")" ] && return 0
    sleep 0.1
  done
  return 1
}

start_shell
keys "clear; cd $WORK && env LANG=C.UTF-8 TERM=xterm-256color $BIN; echo EXIT=\$?" Enter
wait_for_menu || flunk "the main menu did not appear at 80 x 25"

# 50 x 15: the notice wraps, nothing of the menu is shown.
resize 50 15
wait_notice 50 15 || flunk "the notice at 50 x 15 reads: $(shown_notice)"
[ "$(pane | head -1 | sed 's/[[:space:]]*$//')" = "Corvinal needs a window of at least 80 x 24" ] ||
  flunk "the notice's first line is not wrapped at a word within 50 columns: $(pane | head -1)"
pane | grep -qF "STAMP INVENTORY" && flunk "the menu is still shown at 50 x 15"

# A key typed at the notice is thrown away: the window grows and the menu is still there.
keys 8
sleep 0.5
resize 80 25
wait_for "STAMP INVENTORY/CATALOG SYSTEM" || flunk "the menu did not come back at 80 x 25"
sleep 0.5
pane | grep -qF "Database Statistics" && flunk "the key typed at the notice was replayed"
pane | grep -qF "Corvinal needs a window" && flunk "the notice stayed at 80 x 25"

# 120 x 40: the screen centred (7 rows and 20 columns of border), the border in its colour.
resize 120 40
wait_for "STAMP INVENTORY/CATALOG SYSTEM" || flunk "the menu is not shown at 120 x 40"
sleep 0.3
capture
at 10 33 "┌$(printf '─%.0s' $(seq 1 52))┐"
at 13 45 "STAMP INVENTORY/CATALOG SYSTEM"
[ -z "$(row 1 | tr -d ' ')" ] || flunk "the border row is not blank: $(row 1)"
# Dark grey (PC 8) on a 256-colour terminal: colour 8 behind the border.
pane -e | sed -n 1p | grep -q $'\e\\[[0-9;]*\\(100\\|48;5;8\\)m' ||
  flunk "the border is not in dark grey: $(pane -e | sed -n 1p | cat -v | cut -c1-60)"

# Back to a small window: q at the notice ends the program cleanly.
resize 60 10
wait_notice 60 10 || flunk "the notice at 60 x 10 reads: $(shown_notice)"
keys q
wait_for "EXIT=0" || flunk "q at the notice did not end the program with exit code 0: $(pane)"
sleep 0.2
[ "$(alternate_on)" = 0 ] || flunk "the alternate screen was not left after q"

# Ctrl-C at the notice does the same.
resize 80 25
keys "clear; $BIN; echo EXIT=\$?" Enter
wait_for_menu || flunk "the main menu did not appear the second time"
resize 79 30
wait_notice 79 30 || flunk "the notice at 79 x 30 reads: $(shown_notice)"
keys C-c
wait_for "EXIT=0" || flunk "Ctrl-C at the notice did not end the program with exit code 0: $(pane)"

if [ "$fail" -ne 0 ]; then
  echo "--- last screen ---"
  pane
  exit 1
fi
echo "window sizes in tmux: ok"
