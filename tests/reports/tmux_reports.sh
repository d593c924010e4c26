#!/bin/bash
# Reports from the real binary in an 80 x 25 terminal: a Description report to the screen
# pages after 20 listings and Esc at the pause returns to the main menu; each of the four
# layouts sent to a file is byte for byte as laid out. Run with the binary's path as $1.
source "$(dirname "${BASH_SOURCE[0]}")/../support/tmux-lib.sh" "$@"
count=45

# --- a catalog of listings "A 1" to "A 45" --------------------------------------------
# Only the data file is written: the program makes both index files from it when it
# opens a catalog whose index files are missing.
zeros() { head -c "$1" /dev/zero; }
cs() {  # counted string: length byte, the text, zeros up to the capacity
  printf "\\x$(printf %02x ${#1})"
  printf '%s' "$1"
  zeros $(($2 - ${#1}))
}
record() {  # number
  zeros 4
  cs "A " 2; cs "$1" 10; cs " " 1
  cs "" 2; cs "" 10; cs "" 1
  cs "1901" 10; cs "2c" 10; cs "Stamp $1" 30; cs "12" 10; cs "" 20
  zeros 6; zeros 2; zeros 24; zeros 8
}
{
  printf '\xff\xff\xff\xff'; zeros 8; printf '\xa1\x00'; zeros 147
  for n in $(seq 1 $count); do record "$n"; done
} >"$WORK/StampFil.DAT"
if [ "$(stat -c %s "$WORK/StampFil.DAT")" != $((161 * (count + 1))) ]; then
  echo "FAIL: the fixture data file has the wrong size"
  exit 1
fi

expect_row() {  # row, text at its start, what it shows
  local got
  got=$(row "$1")
  if [ "${got:0:${#2}}" != "$2" ]; then
    flunk "$3: row $1 is \"$got\", expected it to begin with \"$2\""
  fi
}
absent() {  # text, what it shows
  if grep -qF -- "$1" <<<"$screen"; then
    flunk "$2: \"$1\" is on the screen:"
    echo "$screen"
  fi
}
menu="STAMP INVENTORY/CATALOG SYSTEM"

start_program "$WORK" "CORVINAL_PRINTER=$WORK/printer.out"
expect "$menu" "the main menu" || exit 1

# --- the screen report: pages of 20, Esc at the pause ---------------------------------
keys 5
expect "Corvinal Reports" "the reports screen"
expect "Full Stamp Description (80 col)" "the type bar"
keys d
expect "Report to include entire Catalog" "the range bar"
keys c
expect "Send Report to Screen" "the destination bar"
keys s
expect "Press any key to continue..." "the first page's pause"
expect_row 1 "Catalog     Den.  Description" "first page header"
expect_row 2 "Number " "first page header"
expect_row 4 "A    1      2c    Stamp 1 " "first listing"
expect_row 23 "A   20      2c    Stamp 20 " "twentieth listing"
expect_row 25 "         Press any key to continue..." "the pause line"
absent "Stamp 21" "the first page"
keys x
expect "Stamp 40" "the second page"
expect_row 4 "A   21      2c    Stamp 21 " "second page"
absent "Stamp 20 " "the second page"
keys Escape
expect "$menu" "the main menu after Esc at the pause"
absent "Stamp 41" "the menu after Esc"

# PgDn at the first page's pause: the pause takes only the key's first byte, and the
# byte left behind ends the second page's pause, so the third page follows at once.
keys 5
expect "Corvinal Reports" "the reports screen for PgDn"
keys d c s
expect "Stamp 20 " "the first page for PgDn"
keys PgDn
expect "Stamp 45" "the third page after PgDn at the first pause"
expect_row 4 "A   41      2c    Stamp 41 " "third page"
absent "Stamp 40 " "the third page"
keys x
expect "$menu" "the main menu after the third page"

# --- the four layouts to a file ---------------------------------------------------------
desc_h1="Catalog     Den.  Description                   Perf.       Date of    Quantity"
desc_h3="Number                                                       Issue      Issued "
number() { printf '%-12s' "$(printf 'A %4s ' "$1")"; }
desc_part() { printf '%s2c    %-30s%-10s%-10s %10s' "$(number "$1")" "Stamp $1" 12 1901 0; }
expected_file() {  # layout
  case $1 in
    d)
      printf '%s\r\n%s\r\n\r\n' "$desc_h1" "$desc_h3"
      for n in $(seq 1 $count); do printf '%s\r\n' "$(desc_part "$n")"; done
      ;;
    g)
      printf '%s\r\n%s\r\n%s\r\n%s\r\n\r\n' "$desc_h1" "$desc_h3" \
        " Num     Mint    Used   PB/LP    FDC  " " /PB    Value   Value   Value   Value "
      for n in $(seq 1 $count); do
        printf '%s   0     0.00    0.00    0.00    0.00\r\n' "$(desc_part "$n")"
      done
      ;;
    i)
      printf '%s\r\n%s\r\n\r\n' \
        "Catalog    Number    Mint    Used   PB/LP    FDC  Mint Used PBLP  FDC     Stamp" \
        "Number      in PB   Value   Value   Value   Value  Inv  Inv  Inv  Inv     Total"
      for n in $(seq 1 $count); do
        printf '%s   0     0.00    0.00    0.00    0.00    0    0    0    0      0.00\r\n' \
          "$(number "$n")"
      done
      printf '\r\n       CATALOG TOTAL =        0.00'
      ;;
    x)
      printf '%-79s\r\n%-79s\r\n\r\n' \
        "Catalog     Alternate   Den.  Description                   Perf." "Number      Number"
      for n in $(seq 1 $count); do
        printf '%s            2c    %-30s%-10s\r\n' "$(number "$n")" "Stamp $n" 12
      done
      ;;
  esac
}
for layout in d g i x; do
  name="R$layout.TXT"
  keys 5
  expect "Corvinal Reports" "the reports screen for layout $layout" || continue
  keys "$layout"
  expect "Report to include entire Catalog" "the range bar for layout $layout"
  keys c
  expect "Send Report to Screen" "the destination bar for layout $layout"
  keys f
  expect "Enter Name of File to write Report to" "the file name prompt for layout $layout"
  keys End
  keys -l "$name"
  keys Enter
  expect "Writing Report File: C:\\$name" "the notice for layout $layout"
  expect "Press any key to continue..." "the pause after layout $layout"
  keys x
  expect "$menu" "the main menu after layout $layout"
  expected_file "$layout" >"$WORK/expected.$layout"
  if ! cmp -s "$WORK/expected.$layout" "$WORK/$name"; then
    flunk "the $layout report file differs from its layout:"
    diff <(od -c "$WORK/expected.$layout") <(od -c "$WORK/$name") | head -20
  fi
done

keys X
expect "exit=0" "exit through X"
exit $fail
