# Shared by the terminal tests tests/*/tmux_*.sh: the real binary in a tmux session of its
# own (80 x 25 unless the script sets WINDOW_COLS and WINDOW_ROWS), waiting for a text,
# captures, keys, and everything removed on exit.
#
# A script sources it with the binary's path:
#   source "$(dirname "${BASH_SOURCE[0]}")/../support/tmux-lib.sh" "$@"
# and then has BIN (the binary, absolute), WORK (a fresh temporary directory, removed on
# exit), screen (the text of the last capture) and fail (0, or 1 once a check failed), so
# that it can end with `exit $fail`.
# (Not named tmux_*.sh: the build runs every tests/*/tmux_*.sh as a test of its own.)

set -u

BIN=$(readlink -f "${1:?usage: $0 <path of the corvinal binary>}")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/corvinal-XXXXXX")
SESSION=main
screen=""
fail=0

# Every start gets a server of its own (socket named after the script, its process and the
# start), so that scripts running side by side, or a program left over from an earlier
# start, never answer for this one.
tmux_name=$(basename "$0" .sh)
tmux_runs=0
SOCK="corvinal-$tmux_name-$$-0"

T() { tmux -L "$SOCK" "$@"; }

# Ends the server of the last start and removes its socket, which tmux leaves behind. The
# programs of its panes get the hang-up of a closed terminal; any still there after two
# seconds are killed, so that no test leaves a program running behind it (a sanitizer
# build can stall in its exit-time leak check once its terminal and directory are gone).
stop_server() {
  local socket pids pid tries
  socket=$(T display-message -p '#{socket_path}' 2>/dev/null)
  pids=$(T list-panes -a -F '#{pane_pid}' 2>/dev/null)
  T kill-server 2>/dev/null
  [ -n "$socket" ] && rm -f "$socket"
  for pid in $pids; do  # a pane's first process leads the session of all it started
    for tries in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do
      pgrep -s "$pid" >/dev/null || break
      sleep 0.1
    done
    pkill -KILL -s "$pid" 2>/dev/null
  done
  return 0
}

tmux_cleanup() {
  stop_server
  rm -rf "$WORK"
}
trap tmux_cleanup EXIT

# A word quoted for the shell that runs the pane's command.
shell_quote() { printf "'%s'" "${1//\'/\'\\\'\'}"; }

# The size of the sessions opened from now on; a script may set them before it starts one.
WINDOW_COLS=80
WINDOW_ROWS=25

# Opens a new session of WINDOW_COLS x WINDOW_ROWS (80 x 25) running the shell command, on a
# new server; ends the server of the previous start.
new_session() {  # command [tmux new-session options]
  local command=$1
  shift
  stop_server
  tmux_runs=$((tmux_runs + 1))
  SOCK="corvinal-$tmux_name-$$-$tmux_runs"
  T -f /dev/null new-session -d -s "$SESSION" -x "$WINDOW_COLS" -y "$WINDOW_ROWS" "$@" "$command"
  T set-option -g status off
}

# Starts the program in DIR with LANG=C.UTF-8 and TERM=xterm, the NAME=VALUE settings added
# to (or replacing those in) its environment, and the arguments after "--". When the
# program ends the pane shows "exit=<its exit code>" and stays for a minute to be read.
start_program() {  # DIR [NAME=VALUE ...] [-- ARGUMENT ...]
  local dir=$1 command arg
  shift
  local env=(-e LANG=C.UTF-8 -e TERM=xterm)
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    env+=(-e "$1")
    shift
  done
  [ $# -gt 0 ] && shift
  command="cd $(shell_quote "$dir") && $(shell_quote "$BIN")"
  for arg in "$@"; do command+=" $(shell_quote "$arg")"; done
  command+='; echo "exit=$?"; sleep 60'
  new_session "$command" "${env[@]}"
}

# Starts an interactive bash with the prompt "READY$ " and waits for it, for tests that run
# the program from a shell and look at the terminal after the program has ended.
start_shell() {
  new_session "env PS1='READY\$ ' bash --norc --noprofile"
  wait_for 'READY$' || flunk "the shell did not start"
}

# Opens another window of the session, named NAME, with an interactive bash as start_shell
# has it, and waits for its prompt; TARGET="$SESSION:NAME" then acts on it.
new_shell_window() {  # name
  T new-window -d -n "$1" "env PS1='READY\$ ' bash --norc --noprofile"
  TARGET="$SESSION:$1" wait_for 'READY$' || flunk "the shell of window $1 did not start"
}

# The pane as it is now; capture-pane options may be added (-e: with its styles). pane,
# keys, text and wait_for act on the session's window, or on the one TARGET names.
pane() { T capture-pane -p -t "${TARGET:-$SESSION}" "$@" 2>/dev/null; }
capture() { screen=$(pane); }
row() { sed -n "${1}p" <<<"$screen"; }  # one row of the last capture

keys() { T send-keys -t "${TARGET:-$SESSION}" "$@"; }  # tmux key names: Enter, Up, Escape ...
text() { T send-keys -t "${TARGET:-$SESSION}" -l -- "$1"; }  # the characters as they stand

flunk() {  # message: reports a failed check; the script goes on
  echo "FAIL: $*"
  fail=1
}

# True once the pane shows the text (a fixed string); false after the seconds (10).
wait_for() {  # text [seconds]
  local tries=$((${2:-10} * 10)) i
  for ((i = 0; i < tries; i++)); do
    capture
    if grep -qF -- "$1" <<<"$screen"; then return 0; fi
    sleep 0.1
  done
  return 1
}

# True once the shell condition holds (it is evaluated anew every 0.1 s); false after the
# seconds (10). For what a text alone cannot show: a highlight, the alternate screen.
wait_until() {  # condition [seconds]
  local tries=$((${2:-10} * 10)) i
  for ((i = 0; i < tries; i++)); do
    eval "$1" && return 0
    sleep 0.1
  done
  return 1
}

# wait_for that reports the failure with what the pane shows instead.
expect() {  # text, what it shows
  wait_for "$1" && return 0
  flunk "$2: \"$1\" never appeared; the pane shows:"
  echo "$screen"
  return 1
}

# expect for a text that all that follows depends on: the script ends when it never comes.
need() {  # text [what it shows]
  expect "$1" "${2:-the screen}" || exit 1
}

# Waits for the main menu; a creation question for a catalog that does not exist yet is
# declined.
wait_for_menu() {
  local i
  for ((i = 0; i < 100; i++)); do
    capture
    if grep -qF "Create them" <<<"$screen"; then
      keys n Enter
      sleep 0.3
    elif grep -qF "STAMP INVENTORY/CATALOG SYSTEM" <<<"$screen"; then
      sleep 0.2
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# The last capture shows the text exactly at the row and column (both from 1). Columns
# count characters, so a row with line drawing characters is measured as it is seen.
at() {  # row, column, text
  local LC_ALL=C.UTF-8 line got
  line=$(row "$1")
  got=${line:$(($2 - 1)):${#3}}
  [ "$got" = "$3" ] || flunk "row $1 column $2 shows \"$got\", expected \"$3\""
}
