#!/bin/bash
# In a new empty directory the program offers to create the catalog; "Y" makes
# StampFil.DAT, .IN1 and .IN2 and the main menu follows; X closes them with exit code 0,
# and the next start opens them without asking. Run with the binary's path as $1.
source "$(dirname "${BASH_SOURCE[0]}")/../support/tmux-lib.sh" "$@"

size_is() {  # file, bytes
  local got
  got=$(stat -c %s "$WORK/$1" 2>/dev/null || echo missing)
  [ "$got" = "$2" ] || flunk "$1 is $got bytes, expected $2"
}

# First start: the creation screen.
start_program "$WORK"
if expect "Data Files do not exist. Create them (Y/N)?" "the creation screen"; then
  for line in "The Database Filename  is: StampFil" "The Default  Drive     is: C:" \
              "The Default  Directory is: C:\\" "Enter Y to create files N to continue"; do
    grep -qF -- "$line" <<<"$screen" || flunk "creation screen lacks \"$line\""
  done
  keys Y Enter
  expect "STAMP INVENTORY/CATALOG SYSTEM" "the main menu after creation"
  size_is StampFil.DAT 161
  size_is StampFil.IN1 1321
  size_is StampFil.IN2 1321
  keys X
  expect "exit=0" "exit through X"
fi
dat=$(od -An -v -tx1 "$WORK/StampFil.DAT" 2>/dev/null | tr -s ' \n' ' ')
expected=" ff ff ff ff 00 00 00 00 00 00 00 00 a1 00$(printf ' 00%.0s' $(seq 1 147)) "
[ "$dat" = "$expected" ] || flunk "StampFil.DAT after exit is not a fresh header:$dat"

# Second start: the files are there, so the main menu comes at once.
start_program "$WORK"
if expect "STAMP INVENTORY/CATALOG SYSTEM" "the main menu on the second start"; then
  if grep -qF "Data Files do not exist" <<<"$screen"; then
    flunk "the second start asked to create the files again"
  fi
  keys X
  expect "exit=0" "exit through X on the second start"
fi
size_is StampFil.DAT 161
size_is StampFil.IN1 1321
size_is StampFil.IN2 1321

exit $fail
