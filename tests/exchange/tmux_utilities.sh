#!/bin/bash
# The utilities screen in a real terminal: a text file of two listings is imported (and
# the indexes rebuilt), the catalog is exported as raw records, Quit returns to the main
# menu; a deleted .IN2 is made anew at the next start. Run with the binary's path as $1.
source "$(dirname "${BASH_SOURCE[0]}")/../support/tmux-lib.sh" "$@"

wait_size() {  # file, bytes: waits up to 10 s for the file to reach that size
  local got=missing
  for _ in $(seq 1 100); do
    got=$(stat -c %s "$WORK/$1" 2>/dev/null || echo missing)
    [ "$got" = "$2" ] && return 0
    sleep 0.1
  done
  flunk "$1 is $got bytes, expected $2"
  return 1
}

# Two SDF lines: type, number, variety, alternate type, number, variety, issue date,
# denomination, description, perforation, series, then the numbers in their columns.
line() {
  printf '%-2s%-10s%-1s%-2s%-10s%-1s%-10s%-10s%-30s%-10s%-20s%10s%3s%8s%8s%8s%8s%3s%3s%3s%3s\r\n' \
    "$@"
}
{
  line A 2 " " S 11 " " 1918 24c "Inverted Jenny" 11 Airmail 100 4 1.50 2.00 8.00 0.00 1 0 0 0
  line A 1 " " S 10 " " 1918 6c "Curtiss Jenny" 11 Airmail 3395900 4 0.75 0.25 5.00 0.00 2 1 0 0
} >"$WORK/IN.SDF"
[ "$(stat -c %s "$WORK/IN.SDF")" = 330 ] || flunk "the test file is not two lines"

start_program "$WORK"
if expect "Data Files do not exist. Create them (Y/N)?" "the creation screen"; then
  keys Y Enter
  expect "STAMP INVENTORY/CATALOG SYSTEM" "the main menu"
  keys 6
  if expect "Corvinal Utilities" "the utilities screen"; then
    for item in "Select: " "EX/IM port" "Index" "Drive" "Path" "File Name" "Directory" "Quit" \
                "Export or Import Data from another File"; do
      grep -qF -- "$item" <<<"$screen" || flunk "utility bar lacks \"$item\""
    done
  fi
  keys E
  expect "Import Data File" "the exchange bar"
  keys I
  expect "Corvinal Typed Data File" "the format bar"
  keys A
  expect "Import File Name    : " "the import name field"
  keys IN.SDF Enter
  wait_size StampFil.DAT $((3 * 161))
  expect "Corvinal Utilities" "the utilities screen after the import"

  # The export walks the rebuilt primary index: both listings, A 1 first.
  keys E E C
  expect "Export File Name    : " "the export name field"
  keys OUT.REC Enter
  if wait_size OUT.REC 322; then
    first=$(head -c 161 "$WORK/OUT.REC" | tr -c '[:print:]' ' ')
    grep -qF "Curtiss Jenny" <<<"$first" || flunk "OUT.REC does not start with A 1"
  fi
  expect "Corvinal Utilities" "the utilities screen after the export"
  keys Q
  expect "STAMP INVENTORY/CATALOG SYSTEM" "the main menu after Quit"
  keys X
  expect "exit=0" "exit through X"
fi

# A lost alternate index is made anew from the data file when the catalog opens.
rm -f "$WORK/StampFil.IN2"
start_program "$WORK"
if expect "STAMP INVENTORY/CATALOG SYSTEM" "the main menu with .IN2 missing"; then
  keys X
  expect "exit=0" "exit through X after the rebuild"
  wait_size StampFil.IN2 $((2 * 1321))
fi

exit $fail
