#!/usr/bin/env bash
# The real binary at rest: left at the main menu it makes no system call at all until a key
# comes (traced with strace for 5 seconds), and a key still wakes it at once.
# Usage: tmux_at_rest.sh /path/to/corvinal
source "$(dirname "${BASH_SOURCE[0]}")/../support/tmux-lib.sh" "$@"

command -v strace >/dev/null || { echo "FAIL: strace is needed (apt-get install strace)"; exit 1; }

new_session "cd $(shell_quote "$WORK") && sh -c 'echo \$\$ > pid; exec $(shell_quote "$BIN")'; echo \"exit=\$?\"; sleep 60" \
  -e LANG=C.UTF-8 -e TERM=xterm
wait_for_menu || { flunk "the main menu did not appear"; exit 1; }
pid=$(cat "$WORK/pid")

timeout -s INT 5 strace -f -tt -p "$pid" -o "$WORK/trace" 2>"$WORK/strace.err"
# The trace holds the wait that was under way when strace came and left, and nothing else.
calls=$(grep -v -e '<unfinished ...>' -e '<detached ...>' -e 'resumed>' -e '+++' -e '---' \
  "$WORK/trace" | grep -c .)
if [ ! -s "$WORK/trace" ]; then
  flunk "strace could not trace the program: $(cat "$WORK/strace.err")"
elif [ "$calls" != 0 ]; then
  flunk "$calls system calls in 5 seconds at rest:"
  head -20 "$WORK/trace"
fi

keys 8
expect "Database Statistics" "the statistics after the rest"
keys x
keys X
expect "exit=0" "the end"
exit $fail
