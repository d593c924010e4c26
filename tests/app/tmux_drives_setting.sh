#!/bin/bash
# A bad CORVINAL_DRIVES setting is refused with a message on standard error that names the
# entry and exit code 2, before the terminal is touched. Run with the binary's path as $1.
set -u
bin=$1
tmp=$(mktemp -d)
sock="corvinal-drives-$$"
trap 'tmux -L "$sock" kill-server 2>/dev/null; rm -rf "$tmp"' EXIT
fail=0

refused() {  # setting, the entry the message must name
  local setting=$1 entry=$2 rc
  CORVINAL_DRIVES=$setting TERM=xterm "$bin" </dev/null >"$tmp/out" 2>"$tmp/err"
  rc=$?
  if [ "$rc" -ne 2 ]; then
    echo "FAIL [$setting]: exit code $rc, expected 2"
    fail=1
  fi
  if ! grep -qF -- "\"$entry\"" "$tmp/err"; then
    echo "FAIL [$setting]: the message does not name \"$entry\": $(cat "$tmp/err")"
    fail=1
  fi
  if [ -s "$tmp/out" ]; then
    echo "FAIL [$setting]: wrote to standard output: $(od -c "$tmp/out" | head -3)"
    fail=1
  fi
}

touch "$tmp/plain"
refused "D$tmp" "D$tmp"
refused "D=" "D="
refused "1=$tmp" "1=$tmp"
refused "E=$tmp;%=$tmp" "%=$tmp"
refused "D=$tmp/missing" "D=$tmp/missing"
refused "D=$tmp/plain" "D=$tmp/plain"

# A good setting is not refused (without a terminal the program stops later, otherwise).
CORVINAL_DRIVES="D=$tmp;e=$tmp;" "$bin" </dev/null >/dev/null 2>"$tmp/err"
rc=$?
if [ "$rc" -eq 2 ]; then
  echo "FAIL: a good setting was refused: $(cat "$tmp/err")"
  fail=1
fi

# In a real terminal the message stays readable: the screen was never taken over.
tmux -L "$sock" -f /dev/null new-session -d -x 80 -y 25 -e LANG=C.UTF-8 \
  "CORVINAL_DRIVES='Q=$tmp/missing' '$bin'; echo \"exit=\$?\"; sleep 60"
for _ in $(seq 1 50); do
  screen=$(tmux -L "$sock" capture-pane -p 2>/dev/null)
  case $screen in *exit=*) break ;; esac
  sleep 0.1
done
if ! grep -qF "exit=2" <<<"$screen" || ! grep -qF "\"Q=$tmp/missing\"" <<<"$screen"; then
  echo "FAIL: in a terminal, expected the message and exit=2, the pane shows:"
  echo "$screen"
  fail=1
fi

exit $fail
