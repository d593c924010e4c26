#!/bin/bash
# A bad CORVINAL_DRIVES setting is refused with a message on standard error that names the
# entry and exit code 2, before the terminal is touched. Run with the binary's path as $1.
source "$(dirname "${BASH_SOURCE[0]}")/../support/tmux-lib.sh" "$@"

refused() {  # setting, the entry the message must name
  local setting=$1 entry=$2 rc
  CORVINAL_DRIVES=$setting TERM=xterm "$BIN" </dev/null >"$WORK/out" 2>"$WORK/err"
  rc=$?
  [ "$rc" -eq 2 ] || flunk "[$setting]: exit code $rc, expected 2"
  grep -qF -- "\"$entry\"" "$WORK/err" ||
    flunk "[$setting]: the message does not name \"$entry\": $(cat "$WORK/err")"
  [ ! -s "$WORK/out" ] || flunk "[$setting]: wrote to standard output: $(od -c "$WORK/out" | head -3)"
}

touch "$WORK/plain"
refused "D$WORK" "D$WORK"
refused "D=" "D="
refused "1=$WORK" "1=$WORK"
refused "E=$WORK;%=$WORK" "%=$WORK"
refused "D=$WORK/missing" "D=$WORK/missing"
refused "D=$WORK/plain" "D=$WORK/plain"

# A good setting is not refused (without a terminal the program stops later, otherwise).
CORVINAL_DRIVES="D=$WORK;e=$WORK;" "$BIN" </dev/null >/dev/null 2>"$WORK/err"
rc=$?
[ "$rc" -ne 2 ] || flunk "a good setting was refused: $(cat "$WORK/err")"

# A mistyped option is refused the same way, never taken for a catalog name to create.
(cd "$WORK" && TERM=xterm "$BIN" --chek </dev/null >"$WORK/out" 2>"$WORK/err")
rc=$?
[ "$rc" -eq 2 ] || flunk "--chek: exit code $rc, expected 2"
grep -qF -- "unknown option --chek" "$WORK/err" || flunk "--chek: message: $(cat "$WORK/err")"
[ ! -e "$WORK/--CHEK.DAT" ] || flunk "--chek: a catalog file was made"

# In a real terminal the message stays readable: the screen was never taken over.
start_program "$WORK" "CORVINAL_DRIVES=Q=$WORK/missing"
wait_for "exit=" 5
if ! grep -qF "exit=2" <<<"$screen" || ! grep -qF "\"Q=$WORK/missing\"" <<<"$screen"; then
  flunk "in a terminal, expected the message and exit=2, the pane shows:"
  echo "$screen"
fi

exit $fail
