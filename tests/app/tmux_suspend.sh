#!/usr/bin/env bash
# Ctrl-Z in the real binary, run from a shell with job control: the shell's screen and
# prompt come back, the job is stopped, and fg brings the screen back exactly as it was, a
# half-typed field included, in the window's size of now.
# Usage: tmux_suspend.sh /path/to/corvinal
export LC_ALL=C.UTF-8
source "$(dirname "${BASH_SOURCE[0]}")/../support/tmux-lib.sh" "$@"

alternate_on() { T display -p -t "$SESSION" '#{alternate_on}'; }

start_shell
# The shell that waits for the program and reports its exit code is part of the job, so
# that the exit code is the one of the end and not of a stop.
keys "clear; cd $WORK && env LANG=C.UTF-8 sh -c '$BIN; echo EXIT=\$?'" Enter
need "Create them (Y/N)?" "the creation question"
keys y Enter
need "STAMP INVENTORY/CATALOG SYSTEM" "the main menu"

# Half of the first field of the add form typed, then Ctrl-Z.
keys 2
need "Enter Catalog Type of New Listing" "the add form"
text "s"
sleep 0.5
before=$(pane)
keys C-z
wait_for "Stopped" || flunk "the shell did not report the stopped job: $(pane)"
wait_for 'READY$' || flunk "the shell prompt did not come back"
[ "$(alternate_on)" = 0 ] || flunk "the shell's screen did not come back"
pane | grep -qF "Add Stamp Listing" && flunk "the program's screen is still shown"

keys "fg" Enter
wait_for "Add Stamp Listing" || flunk "fg did not bring the screen back"
sleep 0.5
[ "$(pane)" = "$before" ] || {
  flunk "the screen after fg differs from the one before Ctrl-Z"
  diff <(echo "$before") <(pane)
}
[ "$(alternate_on)" = 1 ] || flunk "the program's screen is not on the alternate screen after fg"

# The field goes on where it was: the rest of its text, then the next field.
text "c"
keys Enter
wait_for "Enter Catalog Number of New Listing" || flunk "the next field was not reached"
capture
grep -qiF ": sc" <<<"$screen" || flunk "the first field does not hold sc: $(grep -i 'catalog type' <<<"$screen")"

# Stopped again, the window grows meanwhile: fg shows the screen centred in the new size.
keys C-z
wait_for 'READY$' || flunk "the shell prompt did not come back the second time"
T resize-window -t "$SESSION" -x 100 -y 25
sleep 0.3
keys "fg" Enter
wait_for "Add Stamp Listing" || flunk "fg did not bring the screen back the second time"
sleep 0.5
capture
shifted=$(sed -n 1,25p <<<"$before" | sed 's/^/          /; s/[[:space:]]*$//')
[ "$(sed 's/[[:space:]]*$//' <<<"$screen" | sed -n 5,6p)" = "$(sed -n 5,6p <<<"$shifted")" ] ||
  flunk "the screen after fg is not centred in 100 columns: $(sed -n 5,6p <<<"$screen")"

# Stopped from outside (SIGSTOP), where the program cannot give the terminal back first: the
# shell sets its own modes meanwhile, and fg brings back the program's keys and screen.
# The job is the process group of the shell that waits for the program.
pane_pid=$(T display -p -t "$SESSION" '#{pane_pid}')
job=$(ps -o pid= --ppid "$pane_pid" | head -1 | tr -d ' ')
[ -n "$job" ] || flunk "the program's job was not found"
[ -n "$job" ] && kill -STOP -- "-$job"
wait_for 'READY$' || flunk "the shell prompt did not come back after SIGSTOP"
keys "fg" Enter
wait_for "Add Stamp Listing" || flunk "fg did not bring the screen back after SIGSTOP"

# The rest of the form as before (the keys reach the program again): the listing is stored.
text "1234"
keys Enter
for i in $(seq 1 19); do keys Enter; done
need "Press ENTER to accept Entry" "the accept prompt"
keys Enter
need "for the Next New Entry" "the browse line after storing"
keys Enter
need "STAMP INVENTORY/CATALOG SYSTEM" "the main menu after the add"
keys X
wait_for "EXIT=0" || flunk "X did not end the program with exit code 0 after the suspends"

if [ "$fail" -ne 0 ]; then
  echo "--- last screen ---"
  pane
  exit 1
fi
echo "suspend in tmux: ok"
