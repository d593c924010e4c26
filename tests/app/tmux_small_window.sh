#!/usr/bin/env bash
# The real binary in a terminal smaller than 80 x 25: a one-line notice instead of the screen
# until the window is large enough, then the screen again; a key typed meanwhile is kept.
# Usage: tmux_small_window.sh /path/to/corvinal
source "$(dirname "${BASH_SOURCE[0]}")/../support/tmux-lib.sh" "$@"

resize() { T resize-window -t "$SESSION" -x "$1" -y "$2"; }

notice() {
  echo "Corvinal needs a window of at least 80 x 25 characters; this one is $1 x $2"
}

start_shell

keys "clear; cd $WORK && env LANG=C.UTF-8 $BIN; echo EXIT=\$?" Enter
wait_for_menu || flunk "the main menu did not appear at 80 x 25"

# Too short: the notice, nothing of the menu.
resize 80 24
wait_for "$(notice 80 24)" || flunk "no notice at 80 x 24: $(pane | head -3)"
pane | grep -qF "STAMP INVENTORY" && flunk "the menu is still shown at 80 x 24"

# Large enough again: the menu comes back exactly as it was.
resize 80 25
wait_for "STAMP INVENTORY/CATALOG SYSTEM" || flunk "the menu did not come back at 80 x 25"
pane | grep -qF "Corvinal needs a window" && flunk "the notice stayed at 80 x 25"
[ "$(pane | sed -n 3p | sed 's/[[:space:]]*$//')" = "            ┌$(printf '─%.0s' $(seq 1 52))┐" ] ||
  flunk "the frame is not where it belongs after the resize: $(pane | sed -n 3p)"

# Too narrow; a key typed now is kept until the window is large enough.
resize 79 30
wait_for "$(notice 79 30)" || flunk "no notice at 79 x 30"
keys x
sleep 0.5
pane | grep -qF "EXIT=" && flunk "the key acted while the window was too small"
wait_for "$(notice 79 30)" || flunk "the notice went away before the resize"
resize 100 30
wait_for "EXIT=0" || flunk "the key typed in the small window was lost: $(pane | head -3)"

if [ "$fail" -ne 0 ]; then
  echo "--- last screen ---"
  pane
  exit 1
fi
echo "small window in tmux: ok"
