#!/bin/bash
# A catalog named where no file can be made: on a drive that is not mapped, in a
# directory that does not exist, and in the current directory after it was removed from
# outside. Each time the creation screen comes first; "Y" ends in the fatal error box
# with the error for the .IN1 file and exit code 1, no catalog file is left behind, and
# the next start offers the creation again. Run with the binary's path as $1.
export LC_ALL=C.UTF-8
source "$(dirname "${BASH_SOURCE[0]}")/../support/tmux-lib.sh" "$@"

question="Data Files do not exist. Create them (Y/N)?"

no_catalog_files() {  # directory, what
  local found
  found=$(find "$1" -iname '*.DAT' -o -iname '*.IN1' -o -iname '*.IN2' 2>/dev/null)
  [ -z "$found" ] || flunk "$2 left catalog files behind: $found"
}

# Answers Y and checks the fatal box, the key that ends it and the exit code.
create_and_fail() {  # error line (a pattern), log message, what
  local error line
  keys Y Enter
  expect "Creating Data and Index Files" "$3: the creation notice"
  if expect "Corvinal Error" "$3: the fatal error box"; then
    line=$(row 20)
    error=${line:7:40}
    error=${error%"${error##*[! ]}"}
    [[ $error =~ ^$1$ ]] || flunk "$3: the box shows the error \"$error\", expected $1"
    at 22 "$((7 + 33 - ${#2} / 2 - 1))" "$2"
  fi
  keys x
  expect "exit=1" "$3: exit code 1 after the box"
}

# --- a drive that is not mapped -----------------------------------------------------------
mkdir "$WORK/q"
start_program "$WORK/q" -- 'q:\coll'
if expect "$question" "the creation screen for Q:"; then
  at 3 15 "The Database Filename  is: COLL"
  at 4 15 "The Default  Drive     is: Q:"
  at 5 15 "The Default  Directory is: Q:\\"
  create_and_fail "15: Invalid drive number" "See CORVINAL.ERR for more information" "drive Q:"
fi
log=$(tr -d '\r' <"$WORK/q/CORVINAL.ERR" 2>/dev/null)
grep -qxF "Error 15: Invalid drive number" <<<"$log" || flunk "the log lacks error 15: $log"
grep -qxF 'File: Q:\COLL.IN1' <<<"$log" || flunk "the log names another file: $log"
grep -qxF "Error occured in procedure/function MakeIndex" <<<"$log" ||
  flunk "the log names another operation: $log"
no_catalog_files "$WORK/q" "drive Q:"
start_program "$WORK/q" -- 'q:\coll'
if expect "$question" "the creation screen for Q: at the next start"; then
  keys n Enter
  expect "STAMP INVENTORY/CATALOG SYSTEM" "the main menu after declining"
  keys X
  expect "exit=0" "exit through X"
fi

# --- a directory that does not exist --------------------------------------------------------
mkdir "$WORK/m"
start_program "$WORK/m" -- 'C:\NOSUCH\COLL'
if expect "$question" "the creation screen for a missing directory"; then
  at 5 15 "The Default  Directory is: C:\\NOSUCH\\"
  create_and_fail "3: Path not found" "See CORVINAL.ERR for more information" \
    "a missing directory"
fi
grep -qF 'File: C:\NOSUCH\COLL.IN1' "$WORK/m/CORVINAL.ERR" 2>/dev/null ||
  flunk "the log of the missing directory does not name its .IN1 file"
no_catalog_files "$WORK/m" "a missing directory"
[ -e "$WORK/m/NOSUCH" ] && flunk "the missing directory was made"
start_program "$WORK/m" -- 'C:\NOSUCH\COLL'
expect "$question" "the creation screen for a missing directory at the next start"

# --- the current directory removed from outside before a reopen ------------------------------
mkdir "$WORK/gone"
start_program "$WORK/gone"
if expect "$question" "the creation screen in a directory about to go"; then
  keys n Enter
  expect "STAMP INVENTORY/CATALOG SYSTEM" "the main menu after declining"
  rmdir "$WORK/gone"
  # Leaving the utilities without open files reopens the catalog.
  keys 6
  expect "Corvinal Utilities" "the utilities screen"
  keys Q
  if expect "$question" "the creation screen after the directory went"; then
    # The host says only that the name is not there, not which part of it.
    create_and_fail "(2: File|3: Path) not found" "Could not create error file CORVINAL.ERR" \
      "a removed current directory"
  fi
fi
[ -e "$WORK/gone" ] && flunk "the removed directory came back"
no_catalog_files "$WORK" "a removed current directory"

exit $fail
