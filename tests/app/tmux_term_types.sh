#!/usr/bin/env bash
# The real binary under terminal types that cannot show its screens: TERM=dumb (no cursor
# addressing) and a TERM the terminal database does not know are refused before the screen
# starts, with a message naming TERM and exit code 1.
# Usage: tmux_term_types.sh /path/to/corvinal
source "$(dirname "${BASH_SOURCE[0]}")/../support/tmux-lib.sh" "$@"

refused() {  # TERM value, text of the message
  new_session "cd $(shell_quote "$WORK") && TERM=$(shell_quote "$1") $(shell_quote "$BIN"); echo \"exit=\$?\"; sleep 60" \
    -e LANG=C.UTF-8
  expect "exit=1" "the exit code under TERM=$1" || return
  grep -qF "corvinal: " <<<"$screen" || flunk "no message under TERM=$1: $screen"
  grep -qF "$2" <<<"$screen" || flunk "the message under TERM=$1 does not say \"$2\": $screen"
  grep -qF "STAMP INVENTORY" <<<"$screen" && flunk "the screen started under TERM=$1"
  [ -e "$WORK/StampFil.DAT" ] && flunk "a catalog was made under TERM=$1"
}

refused dumb 'the terminal type TERM="dumb" cannot move the cursor'
refused no-such-terminal 'TERM="no-such-terminal" is unknown'
refused no-such-terminal 'check that TERM names your terminal'

exit $fail
