#!/usr/bin/env bash
# The real binary in a terminal smaller than 80 x 25: a one-line notice instead of the screen
# until the window is large enough, then the screen again; a key typed meanwhile is kept.
# Usage: tmux_small_window.sh /path/to/corvinal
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

resize() { T resize-window -t main -x "$1" -y "$2"; }

notice() {
  echo "Corvinal needs a window of at least 80 x 25 characters; this one is $1 x $2"
}

T -f /dev/null new-session -d -x 80 -y 25 -s main "env PS1='READY\$ ' bash --norc --noprofile"
T set-option -g status off
wait_for 'READY$' || fail "the shell did not start"

T send-keys -t main "clear; cd $WORK && env LANG=C.UTF-8 $BIN; echo EXIT=\$?" Enter
wait_for_menu || fail "the main menu did not appear at 80 x 25"

# Too short: the notice, nothing of the menu.
resize 80 24
wait_for "$(notice 80 24)" || fail "no notice at 80 x 24: $(screen | head -3)"
screen | grep -qF "STAMP INVENTORY" && fail "the menu is still shown at 80 x 24"

# Large enough again: the menu comes back exactly as it was.
resize 80 25
wait_for "STAMP INVENTORY/CATALOG SYSTEM" || fail "the menu did not come back at 80 x 25"
screen | grep -qF "Corvinal needs a window" && fail "the notice stayed at 80 x 25"
[ "$(screen | sed -n 3p | sed 's/[[:space:]]*$//')" = "            ┌$(printf '─%.0s' $(seq 1 52))┐" ] ||
  fail "the frame is not where it belongs after the resize: $(screen | sed -n 3p)"

# Too narrow; a key typed now is kept until the window is large enough.
resize 79 30
wait_for "$(notice 79 30)" || fail "no notice at 79 x 30"
T send-keys -t main x
sleep 0.5
screen | grep -qF "EXIT=" && fail "the key acted while the window was too small"
wait_for "$(notice 79 30)" || fail "the notice went away before the resize"
resize 100 30
wait_for "EXIT=0" || fail "the key typed in the small window was lost: $(screen | head -3)"

if [ "$FAILS" -ne 0 ]; then
  echo "--- last screen ---"
  screen
  exit 1
fi
echo "small window in tmux: ok"
