#!/bin/bash
# In a new empty directory the program offers to create the catalog; "Y" makes
# StampFil.DAT, .IN1 and .IN2 and the main menu follows; X closes them with exit code 0,
# and the next start opens them without asking. Run with the binary's path as $1.
set -u
bin=$1
tmp=$(mktemp -d)
sock=""
runs=0
trap 'tmux -L "$sock" kill-server 2>/dev/null; rm -rf "$tmp"' EXIT
fail=0
screen=""

start() {  # starts the program in $tmp in a fresh 80 x 25 session of its own server
  [ -n "$sock" ] && tmux -L "$sock" kill-server 2>/dev/null
  runs=$((runs + 1))
  sock="corvinal-create-$$-$runs"
  tmux -L "$sock" -f /dev/null new-session -d -x 80 -y 25 -e LANG=C.UTF-8 -e TERM=xterm \
    "cd '$tmp' && '$bin'; echo \"exit=\$?\"; sleep 60"
}

wait_for() {  # waits up to 10 s for the text on the screen; false when it never came
  local text=$1
  for _ in $(seq 1 100); do
    screen=$(tmux -L "$sock" capture-pane -p 2>/dev/null)
    if grep -qF -- "$text" <<<"$screen"; then return 0; fi
    sleep 0.1
  done
  return 1
}

expect() {  # text, what it shows
  if ! wait_for "$1"; then
    echo "FAIL: $2: \"$1\" never appeared; the pane shows:"
    echo "$screen"
    fail=1
    return 1
  fi
}

size_is() {  # file, bytes
  local got
  got=$(stat -c %s "$tmp/$1" 2>/dev/null || echo missing)
  if [ "$got" != "$2" ]; then
    echo "FAIL: $1 is $got bytes, expected $2"
    fail=1
  fi
}

# First start: the creation screen.
start
if expect "Data Files do not exist. Create them (Y/N)?" "the creation screen"; then
  for text in "The Database Filename  is: StampFil" "The Default  Drive     is: C:" \
              "The Default  Directory is: C:\\" "Enter Y to create files N to continue"; do
    grep -qF -- "$text" <<<"$screen" || { echo "FAIL: creation screen lacks \"$text\""; fail=1; }
  done
  tmux -L "$sock" send-keys Y Enter
  expect "STAMP INVENTORY/CATALOG SYSTEM" "the main menu after creation"
  size_is StampFil.DAT 161
  size_is StampFil.IN1 1321
  size_is StampFil.IN2 1321
  tmux -L "$sock" send-keys X
  expect "exit=0" "exit through X"
fi
dat=$(od -An -v -tx1 "$tmp/StampFil.DAT" 2>/dev/null | tr -s ' \n' ' ')
expected=" ff ff ff ff 00 00 00 00 00 00 00 00 a1 00$(printf ' 00%.0s' $(seq 1 147)) "
if [ "$dat" != "$expected" ]; then
  echo "FAIL: StampFil.DAT after exit is not a fresh header:$dat"
  fail=1
fi

# Second start: the files are there, so the main menu comes at once.
start
if expect "STAMP INVENTORY/CATALOG SYSTEM" "the main menu on the second start"; then
  if grep -qF "Data Files do not exist" <<<"$screen"; then
    echo "FAIL: the second start asked to create the files again"
    fail=1
  fi
  tmux -L "$sock" send-keys X
  expect "exit=0" "exit through X on the second start"
fi
size_is StampFil.DAT 161
size_is StampFil.IN1 1321
size_is StampFil.IN2 1321

exit $fail
