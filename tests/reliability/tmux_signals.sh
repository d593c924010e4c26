#!/usr/bin/env bash
# SIGTERM and SIGHUP sent to the real binary in tmux while a field is being edited, while a
# report pauses and at the main menu: the program ends with code 143, the terminal is
# restored (the shell's screen, cooked mode with echo), the catalog passes --check and
# every listing stored before is there. Then a second copy started on the open catalog
# shows the in-use notice and changes nothing; --check and --repair refuse it too.
# Usage: tmux_signals.sh /path/to/corvinal
set -u

BIN=$(readlink -f "$1")
SOCK="corvinal-signals-$$"
WORK=$(mktemp -d)
FAILS=0
MENU="STAMP INVENTORY/CATALOG SYSTEM"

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

screen() { T capture-pane -p -t "${1:-main}"; }

wait_for() {  # text [window]: waits up to 10 s
  for _ in $(seq 1 200); do
    if screen "${2:-main}" | grep -qF -- "$1"; then return 0; fi
    sleep 0.05
  done
  return 1
}

start_program() {  # window
  T send-keys -t "$1" "clear; cd $WORK && env LANG=C.UTF-8 sh -c 'echo \$\$ > $WORK/pid.$1; exec $BIN'; echo EXIT=\$?" Enter
}

# The keys of one new listing on the add form: number n, every field typed.
add_listing() {  # window n
  T send-keys -t "$1" SC Enter "$2" Enter A Enter MI Enter "$((5000 + $2))" Enter B Enter \
    5c Enter 1990 Enter "Signal test $2" Enter
  for _ in $(seq 10 21); do T send-keys -t "$1" 1 Enter; done
  T send-keys -t "$1" Enter
}

check_catalog() {  # what happened before
  local out code
  out=$("$BIN" --check "$WORK/StampFil.DAT")
  code=$?
  [ "$code" = 0 ] || fail "$1: --check exit code $code: $out"
  grep -qF ": 3 listings, 0 free records; index entries 3 primary, 3 alternate: consistent" <<<"$out" ||
    fail "$1: the catalog is not the three listings stored before: $out"
  for n in 1 2 3; do
    grep -qF "Signal test $n" "$WORK/StampFil.DAT" || fail "$1: listing $n is gone"
  done
}

new_shell() {  # window
  T new-window -d -n "$1" "env PS1='READY\$ ' bash --norc --noprofile"
  wait_for 'READY$' "$1" || fail "the shell of window $1 did not start"
}

T -f /dev/null new-session -d -x 80 -y 25 -s sig -n main "env PS1='READY\$ ' bash --norc --noprofile"
T set-option -g status off
wait_for 'READY$' || fail "the shell did not start"

# --- a catalog of three listings, made through the screens ----------------------------
start_program main
wait_for "Create them (Y/N)?" || fail "the creation screen did not appear"
T send-keys -t main Y Enter
wait_for "$MENU" || fail "the menu did not appear after creating the catalog"
T send-keys -t main 2
for n in 1 2 3; do
  wait_for "Add Stamp Listing" || fail "the add screen did not appear"
  add_listing main "$n"
  wait_for "Pg Dn  for the Next New Entry" || fail "listing $n was not stored"
  if [ "$n" -lt 3 ]; then T send-keys -t main PgDn; sleep 0.2; fi
done
T send-keys -t main Enter
wait_for "$MENU" || fail "the menu did not come back after adding"
T send-keys -t main X
wait_for "EXIT=0" || fail "X did not end the program"
check_catalog "after adding"

# --- the signals -------------------------------------------------------------------------
for sig in TERM HUP; do
  for state in field report menu; do
    what="SIG$sig at the $state"
    start_program main
    wait_for "$MENU" || { fail "$what: no menu"; continue; }
    case $state in
      field)
        T send-keys -t main 2
        wait_for "Add Stamp Listing" || fail "$what: no add screen"
        T send-keys -t main SC Enter 77  # half-way through the number field
        sleep 0.3
        ;;
      report)
        T send-keys -t main 5
        wait_for "Corvinal Reports" || fail "$what: no reports screen"
        T send-keys -t main d
        wait_for "Report to include entire Catalog" || fail "$what: no range bar"
        T send-keys -t main c
        wait_for "Send Report to Screen" || fail "$what: no destination bar"
        T send-keys -t main s
        wait_for "Press any key to continue..." || fail "$what: the report did not pause"
        ;;
      menu) ;;
    esac
    kill -"$sig" "$(cat "$WORK/pid.main")"
    wait_for "EXIT=143" || fail "$what: the program did not end with code 143 ($(screen | grep EXIT=))"
    sleep 0.1
    [ "$(T display -p -t main '#{alternate_on}')" = 0 ] || fail "$what: the alternate screen is still on"
    screen | grep -qF "$MENU" && fail "$what: the program's screen was left on the shell's"
    T send-keys -t main "clear; stty -a | tr ' ' '\\n' | grep -xE -- '-?(icanon|echo)' | tr '\\n' ' '; echo" Enter
    wait_for "echo" || fail "$what: stty gave nothing"
    line=$(screen | grep -E -- "icanon" | head -1)
    [ "$(echo $line)" = "icanon echo" ] || fail "$what: the terminal is not in cooked mode with echo: '$line'"
    [ -e "$WORK/CORVINAL.ERR" ] && fail "$what: an error log was written"
    check_catalog "$what"
  done
done

# --- a second copy on the open catalog -------------------------------------------------
start_program main
wait_for "$MENU" || fail "the first copy's menu did not appear"
before=$(cat "$WORK"/StampFil.* | md5sum)
new_shell second
start_program second
wait_for "Catalog files are in use by another program" second ||
  fail "the second copy did not say the catalog is in use: $(screen second)"
T send-keys -t second x
wait_for "$MENU" second || fail "the second copy did not go on to its menu"
# Without open files the actions return at once; nothing may reach the catalog.
T send-keys -t second 2
sleep 0.3
T send-keys -t second 8
wait_for "Database Statistics" second || fail "the second copy's statistics did not appear"
screen second | grep -qF "The Total Number  of Records" &&
  fail "the second copy shows record counts of a catalog it did not open"
T send-keys -t second x
wait_for "$MENU" second
T send-keys -t second X
wait_for "EXIT=0" second || fail "the second copy did not end with code 0"
out=$("$BIN" --check "$WORK/StampFil.DAT")
code=$?
[ "$code" = 2 ] || fail "--check on the open catalog: exit code $code: $out"
grep -qF "in use by another program" <<<"$out" || fail "--check did not say the catalog is in use: $out"
out=$("$BIN" --repair "$WORK/StampFil.DAT")
code=$?
[ "$code" = 2 ] || fail "--repair on the open catalog: exit code $code: $out"
ls "$WORK"/*.bak >/dev/null 2>&1 && fail "--repair on the open catalog made backups"
after=$(cat "$WORK"/StampFil.* | md5sum)
[ "$before" = "$after" ] || fail "the second copy, --check or --repair changed the open catalog"
# The first copy still works on it.
T send-keys -t main 2
wait_for "Add Stamp Listing" || fail "the first copy's add screen did not appear"
add_listing main 4
wait_for "Pg Dn  for the Next New Entry" || fail "the first copy could not add after the second copy"
T send-keys -t main Enter
wait_for "$MENU"
T send-keys -t main X
wait_for "EXIT=0" || fail "the first copy did not end with code 0"
out=$("$BIN" --check "$WORK/StampFil.DAT")
grep -qF ": 4 listings, 0 free records; index entries 4 primary, 4 alternate: consistent" <<<"$out" ||
  fail "the catalog after both copies: $out"

if [ "$FAILS" -ne 0 ]; then
  echo "--- last screen ---"
  screen
  exit 1
fi
echo "signals and a second copy in tmux: ok"
