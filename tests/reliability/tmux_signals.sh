#!/usr/bin/env bash
# SIGTERM and SIGHUP sent to the real binary in tmux while a field is being edited, while a
# report pauses and at the main menu: the program ends with code 143, the terminal is
# restored (the shell's screen, cooked mode with echo), the catalog passes --check and
# every listing stored before is there. Then a second copy started on the open catalog
# shows the in-use notice and changes nothing; --check and --repair refuse it too.
# Usage: tmux_signals.sh /path/to/corvinal
source "$(dirname "${BASH_SOURCE[0]}")/../support/tmux-lib.sh" "$@"

MENU="STAMP INVENTORY/CATALOG SYSTEM"
SECOND="$SESSION:second"  # the window of the second copy

run_program() {  # target: the program started from the shell there, its pid in pid.<window>
  TARGET=$1 keys "clear; cd $WORK && env LANG=C.UTF-8 sh -c 'echo \$\$ > $WORK/pid.${1##*:}; exec $BIN'; echo EXIT=\$?" Enter
}

# The keys of one new listing on the add form: number n, every field typed.
add_listing() {  # window n
  TARGET=$1 keys SC Enter "$2" Enter A Enter MI Enter "$((5000 + $2))" Enter B Enter \
    5c Enter 1990 Enter "Signal test $2" Enter
  for _ in $(seq 10 21); do TARGET=$1 keys 1 Enter; done
  TARGET=$1 keys Enter
}

check_catalog() {  # what happened before
  local out code
  out=$("$BIN" --check "$WORK/StampFil.DAT")
  code=$?
  [ "$code" = 0 ] || flunk "$1: --check exit code $code: $out"
  grep -qF ": 3 listings, 0 free records; index entries 3 primary, 3 alternate: consistent" <<<"$out" ||
    flunk "$1: the catalog is not the three listings stored before: $out"
  for n in 1 2 3; do
    grep -qF "Signal test $n" "$WORK/StampFil.DAT" || flunk "$1: listing $n is gone"
  done
}

start_shell

# --- a catalog of three listings, made through the screens ----------------------------
run_program "$SESSION"
wait_for "Create them (Y/N)?" || flunk "the creation screen did not appear"
keys Y Enter
wait_for "$MENU" || flunk "the menu did not appear after creating the catalog"
keys 2
for n in 1 2 3; do
  wait_for "Add Stamp Listing" || flunk "the add screen did not appear"
  add_listing "$SESSION" "$n"
  wait_for "Pg Dn  for the Next New Entry" || flunk "listing $n was not stored"
  if [ "$n" -lt 3 ]; then keys PgDn; sleep 0.2; fi
done
keys Enter
wait_for "$MENU" || flunk "the menu did not come back after adding"
keys X
wait_for "EXIT=0" || flunk "X did not end the program"
check_catalog "after adding"

# --- the signals -------------------------------------------------------------------------
for sig in TERM HUP; do
  for state in field report menu; do
    what="SIG$sig at the $state"
    run_program "$SESSION"
    wait_for "$MENU" || { flunk "$what: no menu"; continue; }
    case $state in
      field)
        keys 2
        wait_for "Add Stamp Listing" || flunk "$what: no add screen"
        keys SC Enter 77  # half-way through the number field
        sleep 0.3
        ;;
      report)
        keys 5
        wait_for "Corvinal Reports" || flunk "$what: no reports screen"
        keys d
        wait_for "Report to include entire Catalog" || flunk "$what: no range bar"
        keys c
        wait_for "Send Report to Screen" || flunk "$what: no destination bar"
        keys s
        wait_for "Press any key to continue..." || flunk "$what: the report did not pause"
        ;;
      menu) ;;
    esac
    kill -"$sig" "$(cat "$WORK/pid.main")"
    wait_for "EXIT=143" || flunk "$what: the program did not end with code 143 ($(pane | grep EXIT=))"
    wait_until '[ "$(T display -p -t "$SESSION" "#{alternate_on}")" = 0 ]' ||
      flunk "$what: the alternate screen is still on"
    pane | grep -qF "$MENU" && flunk "$what: the program's screen was left on the shell's"
    keys "clear; stty -a | tr ' ' '\\n' | grep -xE -- '-?(icanon|echo)' | tr '\\n' ' '; echo" Enter
    wait_for "echo" || flunk "$what: stty gave nothing"
    line=$(pane | grep -E -- "icanon" | head -1)
    [ "$(echo $line)" = "icanon echo" ] || flunk "$what: the terminal is not in cooked mode with echo: '$line'"
    [ -e "$WORK/CORVINAL.ERR" ] && flunk "$what: an error log was written"
    check_catalog "$what"
  done
done

# --- a second copy on the open catalog -------------------------------------------------
run_program "$SESSION"
wait_for "$MENU" || flunk "the first copy's menu did not appear"
before=$(cat "$WORK"/StampFil.* | md5sum)
new_shell_window second
run_program "$SECOND"
TARGET=$SECOND wait_for "Catalog files are in use by another program" ||
  flunk "the second copy did not say the catalog is in use: $(TARGET=$SECOND pane)"
TARGET=$SECOND keys x
TARGET=$SECOND wait_for "$MENU" || flunk "the second copy did not go on to its menu"
# Without open files the actions return at once; nothing may reach the catalog.
TARGET=$SECOND keys 2
sleep 0.3
TARGET=$SECOND keys 8
TARGET=$SECOND wait_for "Database Statistics" || flunk "the second copy's statistics did not appear"
TARGET=$SECOND pane | grep -qF "The Total Number  of Records" &&
  flunk "the second copy shows record counts of a catalog it did not open"
TARGET=$SECOND keys x
TARGET=$SECOND wait_for "$MENU"
TARGET=$SECOND keys X
TARGET=$SECOND wait_for "EXIT=0" || flunk "the second copy did not end with code 0"
out=$("$BIN" --check "$WORK/StampFil.DAT")
code=$?
[ "$code" = 2 ] || flunk "--check on the open catalog: exit code $code: $out"
grep -qF "in use by another program" <<<"$out" || flunk "--check did not say the catalog is in use: $out"
out=$("$BIN" --repair "$WORK/StampFil.DAT")
code=$?
[ "$code" = 2 ] || flunk "--repair on the open catalog: exit code $code: $out"
ls "$WORK"/*.bak >/dev/null 2>&1 && flunk "--repair on the open catalog made backups"
after=$(cat "$WORK"/StampFil.* | md5sum)
[ "$before" = "$after" ] || flunk "the second copy, --check or --repair changed the open catalog"
# The first copy still works on it.
keys 2
wait_for "Add Stamp Listing" || flunk "the first copy's add screen did not appear"
add_listing "$SESSION" 4
wait_for "Pg Dn  for the Next New Entry" || flunk "the first copy could not add after the second copy"
keys Enter
wait_for "$MENU"
keys X
wait_for "EXIT=0" || flunk "the first copy did not end with code 0"
out=$("$BIN" --check "$WORK/StampFil.DAT")
grep -qF ": 4 listings, 0 free records; index entries 4 primary, 4 alternate: consistent" <<<"$out" ||
  flunk "the catalog after both copies: $out"

if [ "$fail" -ne 0 ]; then
  echo "--- last screen ---"
  pane
  exit 1
fi
echo "signals and a second copy in tmux: ok"
