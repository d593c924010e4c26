#!/bin/bash
# End to end through the real program: the release binary driven through its screens in
# tmux (80 x 25) loads a synthetic catalog from its text file, imports the same listings
# from a record file, rebuilds the indexes from the utilities screen, exports the catalog
# and writes each of the four reports to a file; the sqlite3 program does the same work
# on the same listings with its defaults (DELETE journal, synchronous FULL), and the
# raw-I/O limit of each workload (its input read once, its output written once, one
# fsync) is measured beside them. Runs alternate which side goes first; the medians and
# the ratios are printed, with the program's peak memory after the load and its memory
# and system calls at rest at the main menu.
#
#   bench/e2e.sh            (make bench-e2e builds what it needs first)
#   E2E_SIZES=100000 E2E_RUNS=5 bench/e2e.sh
#
# A Corvinal time runs from the key that starts the work to the first capture of the
# screen that follows it (captures every few milliseconds).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BIN=${E2E_BIN:-$ROOT/build/corvinal}
BENCH=${E2E_BENCH:-$ROOT/build-bench/bench/bench_vs_sqlite}
SIZES=${E2E_SIZES:-100000,1000000}
RUNS=${E2E_RUNS:-3}
SEED=${E2E_SEED:-1}
for tool in tmux sqlite3 strace; do
  command -v "$tool" >/dev/null || { echo "e2e: $tool is needed (apt-get install $tool)" >&2; exit 1; }
done
[ -x "$BIN" ] && [ -x "$BENCH" ] || { echo "e2e: build first (make bench-e2e)" >&2; exit 1; }

DIR=$(mktemp -d "${TMPDIR:-/tmp}/corvinal-e2e-XXXXXX")
SOCK="corvinal-e2e-$$"
T() { tmux -L "$SOCK" "$@"; }
cleanup() {
  T kill-server 2>/dev/null || true
  rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$SOCK"
  rm -rf "$DIR"
}
trap cleanup EXIT

now() { date +%s%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", (b - a) / 1e9 }'; }
pane() { T capture-pane -p -t main 2>/dev/null || true; }
keys() { T send-keys -t main "$@"; }

# Waits (up to 10 minutes) until the screen shows, or no longer shows, the text.
wait_text() {
  local deadline=$(($(date +%s) + 600))
  until pane | grep -qF -- "$1"; do
    [ "$(date +%s)" -lt "$deadline" ] || { echo "e2e: no \"$1\" on the screen" >&2; pane >&2; exit 1; }
    sleep 0.003
  done
}
wait_gone() {
  local deadline=$(($(date +%s) + 600))
  while pane | grep -qF -- "$1"; do
    [ "$(date +%s)" -lt "$deadline" ] || { echo "e2e: \"$1\" stays on the screen" >&2; exit 1; }
    sleep 0.003
  done
}

# The program in a new session in the catalog directory, its process the pane's own.
start_program() {  # dir
  T kill-server 2>/dev/null || true
  T -f /dev/null new-session -d -s main -x 80 -y 25 -e LANG=C.UTF-8 -e TERM=xterm \
    "cd '$1' && exec '$BIN'"
  T set-option -g status off
  PROGRAM_PID=$(T display-message -p -t main '#{pane_pid}')
}
memory() { awk -v k="$1:" '$1 == k { printf "%.1f", $2 / 1024 }' "/proc/$PROGRAM_PID/status"; }

# --- Corvinal --------------------------------------------------------------------------

declare -A TIME  # "engine workload size" -> the times of the runs, space-separated
record() { TIME["$1 $2 $3"]="${TIME["$1 $2 $3"]:-} $4"; }

# Answers a file-name field with the name and times the work its Enter starts, until the
# text `gone` has left the screen (or `shown` appears).
timed_enter() {  # name, workload, size, mode (gone|shown), text
  T send-keys -t main -l -- "$1"
  local t0
  t0=$(now)
  keys Enter
  if [ "$4" = gone ]; then wait_gone "$5"; else wait_text "$5"; fi
  record corvinal "$2" "$3" "$(seconds "$t0" "$(now)")"
}

# From the main menu through Utilities, Export/Import, Import: the format's key (A for
# ASCII SDF, C for the record file), then the file's name, timed as its workload.
timed_import() {  # format key, name, workload, size
  keys 6
  wait_text "Corvinal Utilities"
  keys E
  wait_text "Import Data File"
  keys I
  wait_text "ASCII SDF   Quit"
  keys "$1"
  wait_text "Import File Name    : "
  timed_enter "$2" "$3" "$4" gone "Import File Name"
}

corvinal_run() {  # size
  local n=$1 work=$DIR/corvinal
  rm -rf "$work" && mkdir -p "$work"
  ln "$DIR/data/CATALOG.SDF" "$work/IN.SDF"
  ln "$DIR/data/CATALOG.REC" "$work/IN.REC"
  start_program "$work"
  wait_text "Create them (Y/N)?"
  keys Y Enter
  wait_text "STAMP INVENTORY/CATALOG SYSTEM"
  if [ -z "${AT_REST:-}" ]; then
    # At rest at the main menu: the system calls of five seconds.
    sleep 0.5
    timeout 5 strace -f -p "$PROGRAM_PID" -o "$DIR/strace.out" 2>/dev/null || true
    AT_REST=$(grep -cv -e '^strace:' -e 'resumed>' "$DIR/strace.out" 2>/dev/null || echo 0)
    AT_REST_RSS=$(memory VmRSS)
  fi
  timed_import A IN.SDF load "$n"
  wait_text "Corvinal Utilities"
  LOAD_PEAK=$(memory VmHWM)

  # The rebuild alone: done when a new .IN2 has taken the name, or (a program that
  # rebuilds in place) the .IN2 has been emptied and has grown back to its size, and no
  # notice of the rebuild is on the screen.
  local inode size emptied="" t0
  inode=$(stat -c %i "$work/StampFil.IN2")
  size=$(stat -c %s "$work/StampFil.IN2")
  t0=$(now)
  keys I
  while true; do
    local now_inode now_size
    now_inode=$(stat -c %i "$work/StampFil.IN2" 2>/dev/null || echo none)
    now_size=$(stat -c %s "$work/StampFil.IN2" 2>/dev/null || echo 0)
    [ "$now_size" != "$size" ] && emptied=1
    if [ "$now_inode" != "$inode" ] || { [ -n "$emptied" ] && [ "$now_size" = "$size" ]; }; then
      pane | grep -qF "Rebuilding" || break
    fi
    sleep 0.003
  done
  record corvinal rebuild "$n" "$(seconds "$t0" "$(now)")"
  REBUILD_PEAK=$(memory VmHWM)

  keys E
  wait_text "Import Data File"
  keys E
  wait_text "ASCII SDF   Quit"
  keys A
  wait_text "Export File Name    : "
  timed_enter OUT.SDF export "$n" gone "Export File Name"
  wait_text "Corvinal Utilities"
  OUT_BYTES[export]=$(stat -c %s "$work/OUT.SDF")
  keys Q
  wait_text "STAMP INVENTORY/CATALOG SYSTEM"

  for type in d g i x; do
    keys 5
    wait_text "Corvinal Reports"
    keys "$type"
    wait_text "Report to include entire Catalog"
    keys c
    wait_text "Send Report to Screen"
    keys f
    wait_text "Enter Name of File to write Report to"
    keys End
    timed_enter "REPORT.$type" "report-$type" "$n" shown "Press any key to continue..."
    keys x
    wait_text "STAMP INVENTORY/CATALOG SYSTEM"
    OUT_BYTES[report-$type]=$(stat -c %s "$work/REPORT.$type")
  done
  REST_RSS=$(memory VmRSS)
  OUT_BYTES[load]=$(cat "$work"/StampFil.DAT "$work"/StampFil.IN1 "$work"/StampFil.IN2 | wc -c)
  OUT_BYTES[rebuild]=$(cat "$work"/StampFil.IN1 "$work"/StampFil.IN2 | wc -c)
  keys X
  sleep 0.2

  # The record file into a catalog of its own.
  rm -f "$work"/StampFil.*
  start_program "$work"
  wait_text "Create them (Y/N)?"
  keys Y Enter
  wait_text "STAMP INVENTORY/CATALOG SYSTEM"
  timed_import C IN.REC records "$n"
  wait_text "Corvinal Utilities"
  keys Q
  wait_text "STAMP INVENTORY/CATALOG SYSTEM"
  keys X
  sleep 0.2
  T kill-server 2>/dev/null || true
  rm -rf "$work"
}

# --- sqlite3 ---------------------------------------------------------------------------

COLUMNS="cat_type, cat_number, cat_variety, alt_type, alt_number, alt_variety, issue_date,
  denomination, description, perforation, series, qty_issued, num_in_pblp, mint_value,
  used_value, pblp_value, fdc_value, mint_inv, used_inv, pblp_inv, fdc_inv"
SCHEMA="CREATE TABLE listings (cat_type TEXT, cat_number TEXT, cat_variety TEXT,
  alt_type TEXT, alt_number TEXT, alt_variety TEXT, issue_date TEXT, denomination TEXT,
  description TEXT, perforation TEXT, series TEXT, qty_issued REAL, num_in_pblp INTEGER,
  mint_value REAL, used_value REAL, pblp_value REAL, fdc_value REAL, mint_inv INTEGER,
  used_inv INTEGER, pblp_inv INTEGER, fdc_inv INTEGER, primary_key TEXT, alternate_key TEXT);"
# A listing without a number has no entry in that index.
INDEXES="CREATE UNIQUE INDEX listings_primary ON listings (primary_key) WHERE primary_key <> '';
  CREATE UNIQUE INDEX listings_alternate ON listings (alternate_key) WHERE alternate_key <> '';"
ORDERED="FROM listings WHERE primary_key <> '' ORDER BY primary_key"
# The lines of the export, and lines with the columns of each report, CR LF ended.
declare -A SELECT=(
  [export]="printf('%-2s%-10s%-1s%-2s%-10s%-1s%-10s%-10s%-30s%-10s%-20s%10.0f%3d%8.2f%8.2f%8.2f%8.2f%3d%3d%3d%3d', $COLUMNS)"
  [report-d]="printf('%-2s %5s %-1s  %-5s %-30s %-4s %8.2f %8.2f %8.2f %8.2f', cat_type, cat_number, cat_variety, denomination, description, substr(issue_date, 1, 4), mint_value, used_value, pblp_value, fdc_value)"
  [report-g]="printf('%-2s %5s %-1s %-10s %-5s %-30s %-10s%s%-20s %10.0f %3d %-2s %5s %-1s', cat_type, cat_number, cat_variety, issue_date, denomination, description, perforation, char(13, 10), series, qty_issued, num_in_pblp, alt_type, alt_number, alt_variety)"
  [report-i]="printf('%-2s %5s %-1s %-30s %3d %8.2f %3d %8.2f %3d %8.2f %3d %8.2f %10.2f', cat_type, cat_number, cat_variety, description, mint_inv, mint_value, used_inv, used_value, pblp_inv, pblp_value, fdc_inv, fdc_value, mint_inv * mint_value + used_inv * used_value + pblp_inv * pblp_value + fdc_inv * fdc_value)"
  [report-x]="printf('%-2s %5s %-1s   %-2s %5s %-1s   %-30s %-10s', cat_type, cat_number, cat_variety, alt_type, alt_number, alt_variety, description, denomination)"
)

sqlite_timed() {  # workload, size, sqlite3 arguments...
  local workload=$1 n=$2 t0
  shift 2
  t0=$(now)
  sqlite3 "$@" >/dev/null
  record sqlite "$workload" "$n" "$(seconds "$t0" "$(now)")"
}

sqlite_run() {  # size
  local n=$1 work=$DIR/sqlite
  rm -rf "$work" && mkdir -p "$work"
  cd "$work"
  sqlite3 catalog.db "$SCHEMA"
  sqlite_timed load "$n" catalog.db ".import --csv $DIR/data/CATALOG.CSV listings" "$INDEXES"
  sqlite_timed rebuild "$n" catalog.db "REINDEX listings_primary; REINDEX listings_alternate;"
  for w in export report-d report-g report-i report-x; do
    sqlite_timed "$w" "$n" catalog.db ".once $work/$w.txt" \
      "SELECT ${SELECT[$w]} || char(13) $ORDERED;"
  done
  sqlite3 records.db "$SCHEMA"
  sqlite_timed records "$n" records.db "ATTACH 'catalog.db' AS source;
    BEGIN; INSERT INTO listings SELECT * FROM source.listings; $INDEXES COMMIT;"
  cd "$DIR"
  rm -rf "$work"
}

# --- the raw-I/O limit -----------------------------------------------------------------

declare -A OUT_BYTES
raw_run() {  # size
  local n=$1 d=$DIR/data
  record raw load "$n" "$("$BENCH" --raw-io "${OUT_BYTES[load]}" "$DIR" "$d/CATALOG.SDF")"
  record raw records "$n" "$("$BENCH" --raw-io "${OUT_BYTES[load]}" "$DIR" "$d/CATALOG.REC")"
  record raw rebuild "$n" "$("$BENCH" --raw-io "${OUT_BYTES[rebuild]}" "$DIR" "$d/CATALOG.REC")"
  for w in export report-d report-g report-i report-x; do
    record raw "$w" "$n" "$("$BENCH" --raw-io "${OUT_BYTES[$w]}" "$DIR" "$d/CATALOG.REC")"
  done
}

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END {
  if (NR % 2) print v[(NR + 1) / 2]; else printf "%.4f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# --- the runs --------------------------------------------------------------------------

cd "$DIR"
IFS=, read -r -a sizes <<<"$SIZES"
printf '\n%s through its screens in tmux against sqlite3 %s; median of %s runs\n' \
  "$("$BIN" --version 2>/dev/null | head -1 || echo '')" "$(sqlite3 --version | cut -d' ' -f1)" "$RUNS"
report=""
for n in "${sizes[@]}"; do
  mkdir -p "$DIR/data"
  "$BENCH" --generate "$n" "$DIR/data" "$SEED"
  "$BENCH" --records "$DIR/data/CATALOG.SDF" "$DIR/data/CATALOG.REC"
  "$BENCH" --csv "$DIR/data/CATALOG.SDF" "$DIR/data/CATALOG.CSV"
  for run in $(seq 1 "$RUNS"); do
    if [ $((run % 2)) = 1 ]; then corvinal_run "$n"; sqlite_run "$n"; else sqlite_run "$n"; corvinal_run "$n"; fi
    raw_run "$n"
    echo "  $n listings: run $run done" >&2
  done
  report+=$(printf '\n%-10s %10s %10s %10s %10s %8s %10s' workload listings Corvinal sqlite3 raw-I/O \
    ratio "x raw-I/O")
  for w in load records rebuild export report-d report-g report-i report-x; do
    c=$(median <<<"${TIME["corvinal $w $n"]}")
    s=$(median <<<"${TIME["sqlite $w $n"]}")
    r=$(median <<<"${TIME["raw $w $n"]}")
    report+=$(printf '\n%-10s %10s %10s %10s %10s %8.2f %10.1f' "$w" "$n" "$c" "$s" "$r" \
      "$(awk -v a="$c" -v b="$s" 'BEGIN { print a / b }')" \
      "$(awk -v a="$c" -v b="$r" 'BEGIN { print a / b }')")
  done
  report+=$(printf '\nCorvinal memory at %s listings: peak %s MiB after the load, %s MiB after the rebuild, %s MiB at the main menu afterwards' \
    "$n" "$LOAD_PEAK" "$REBUILD_PEAK" "$REST_RSS")
  report+=$'\n'
  rm -rf "$DIR/data"
done
echo "$report"
echo "At rest at the main menu: $AT_REST system calls in 5 seconds; $AT_REST_RSS MiB resident"
