#!/bin/bash
# The commands against the screens of the real binary: a collection imported from CSV is
# shown, updated and exported again with its characters intact, a change is refused while
# the program has the catalog open, and --report writes, byte for byte, the file report of the report screen for every
# type and range, in both catalogs. Run with the binary's path as $1.
export LC_ALL=C.UTF-8
source "$(dirname "${BASH_SOURCE[0]}")/../support/tmux-lib.sh" "$@"

cat >"$WORK/in.csv" <<'EOF'
catalog_type,catalog_number,catalog_variety,alternate_type,alternate_number,denomination,issue_date,description,perforation,series,quantity_issued,number_in_pblp,mint_value,used_value,pblp_value,fdc_value,mint_inventory,used_inventory,pblp_inventory,fdc_inventory
US,1,,SG,10,5c,1847,"Franklin, Österreich £ ½",Imperf,1847 Issue,3712000,0,650,525.5,0,0,1,2,0,0
US,1,a,SG,10a,5c,1847,"Franklin, dark brown",Imperf,1847 Issue,0,0,700,600,0,0,0,1,0,1
US,2,,SG,12,10c,1847,Washington,Imperf,1847 Issue,891000,0,3000,1100,0,0,2,0,0,0
US,7,,,,1c,1851,"Franklin, type II",Imperf,1851 Issue,0,4,0.07,12.345,60,0,0,0,1,0
US,10A,,SG,31,3c,1851,"Washington, orange brown",Imperf,1851 Issue,0,2,140,7.5,300,250,3,5,1,2
US,12,,SG,33,5c,1856,Jefferson,Imperf,1851 Issue,0,0,12000,800,0,0,0,-1,0,0
,,,SG,1,1d,1840,Penny Black,Imperf,,68158080,0,0,0,0,0,1,1,0,0
EOF
(cd "$WORK" && "$BIN" --import in.csv >"$WORK/out" 2>"$WORK/err")
rc=$?
[ "$rc" = 0 ] || flunk "--import: exit code $rc: $(cat "$WORK/err")"
grep -qxF '7 listings imported into C:\StampFil.DAT (a new catalog)' "$WORK/out" ||
  flunk "--import printed: $(cat "$WORK/out")"

(cd "$WORK" && "$BIN" --export before.csv) || flunk "--export before the screens failed"

start_program "$WORK"
wait_for_menu || { flunk "no main menu"; echo "$screen"; exit 1; }
menu="STAMP INVENTORY/CATALOG SYSTEM"

# The characters came in as they were written.
keys 1
need "Enter Catalog Type to Display" "the key entry"
text US; keys Enter; text 1; keys Enter; keys Enter
need "Pg Up for Previous or Pg Dn for Next" "the listing US 1"
grep -qF "Franklin, Österreich £ ½" <<<"$screen" || { flunk "US 1 shows:"; echo "$screen"; }
keys Enter
need "$menu" "the main menu after viewing"

# Worked with in the screens: the whole listing passed through the update form untouched.
keys 3
need "Enter Catalog Type to Update" "the key entry of the update"
text US; keys Enter; text 1; keys Enter; keys Enter
need "Update Entire Listings" "the update bar"
keys Enter
for ((i = 0; i < 21; i++)); do keys Enter; sleep 0.05; done
need "Press ENTER to accept Entry" "the accept prompt of the update"
keys Enter
need "Press  ENTER  to Return to Main Menu" "the listing after the update"
keys Enter
need "$menu" "the main menu after the update"

# While the program has the catalog, a change is refused and nothing is written.
before=$(cat "$WORK"/StampFil.*| md5sum)
printf 'catalog_type,catalog_number\nUS,99\n' >"$WORK/more.csv"
(cd "$WORK" && "$BIN" --import more.csv >/dev/null 2>"$WORK/err")
rc=$?
[ "$rc" = 2 ] || flunk "--import on the open catalog: exit code $rc"
grep -qxF 'corvinal: C:\StampFil.DAT: the catalog is in use by another program' "$WORK/err" ||
  flunk "--import on the open catalog said: $(cat "$WORK/err")"
[ "$(cat "$WORK"/StampFil.*| md5sum)" = "$before" ] || flunk "the refused import changed the catalog"

# One file report through the screens: report  TYPE-KEY  RANGE  FILE  [FROM TO as "T N V"]
n=0
report() {
  local type=$1 range=$2 name=$3
  keys 5
  expect "Corvinal Reports" "the reports screen for $name" || return
  keys "$type"
  expect "Report to include entire Catalog" "the range bar for $name" || return
  if [ "$range" = partial ]; then
    keys Right Enter
    local from to
    for bound in "$4" "$5"; do
      read -r t num v <<<"$bound"
      expect "Catalog Type to" "the key entry of $name" || return
      text "$t"; keys Enter; text "$num"; keys Enter
      [ -n "${v:-}" ] && text "$v"
      keys Enter
      sleep 0.2
    done
  else
    keys "$range"
  fi
  expect "Send Report to Screen" "the destination bar for $name" || return
  keys f
  expect "Enter Name of File to write Report to" "the file name prompt for $name" || return
  keys End
  keys -l "$name"
  keys Enter
  expect "Press any key to continue..." "the pause after $name" || return
  keys x
  expect "$menu" "the main menu after $name"
}

declare -a checks
for type in d g i x; do
  case $type in d) word=description ;; g) word=general ;; i) word=inventory ;; x) word=xref ;; esac
  for range in c m u p f partial; do
    case $range in c) r=catalog ;; m) r=mint ;; u) r=used ;; p) r=pblp ;; f) r=fdc ;; partial) r=partial ;; esac
    n=$((n + 1))
    name="R$n.TXT"
    if [ $range = partial ]; then
      report "$type" partial "$name" "US 1 a" "US 10"
      checks+=("$name --report $word --range US,1,a..US,10")
    else
      report "$type" "$range" "$name"
      checks+=("$name --report $word --range $r")
    fi
  done
done

# The alternate catalog: its order, its numbers first, its partial range.
keys 7
need "ALTERNATE CATALOG LISTING" "the banner after Switch Catalog"
for type in d g i x; do
  case $type in d) word=description ;; g) word=general ;; i) word=inventory ;; x) word=xref ;; esac
  n=$((n + 1))
  report "$type" c "R$n.TXT"
  checks+=("R$n.TXT --report $word --alternate")
done
n=$((n + 1))
report x partial "R$n.TXT" "SG 10 a" "SG 31"
checks+=("R$n.TXT --report xref --alternate --range sg,10,a..SG,31")

keys X
expect "exit=0" "exit through X"

# ... and goes back to the spreadsheet with every character as it came.
(cd "$WORK" && "$BIN" --export after.csv) || flunk "--export after the screens failed"
cmp -s "$WORK/before.csv" "$WORK/after.csv" || {
  flunk "the export after the screens differs:"
  diff "$WORK/before.csv" "$WORK/after.csv"
}
grep -qF 'Franklin, Österreich £ ½' "$WORK/after.csv" || flunk "after.csv lost the characters"

for check in "${checks[@]}"; do
  read -r file args <<<"$check"
  [ -s "$WORK/$file" ] || { flunk "the screens wrote no $file"; continue; }
  # shellcheck disable=SC2086
  (cd "$WORK" && "$BIN" $args >"$WORK/cli.txt" 2>"$WORK/err")
  rc=$?
  [ "$rc" = 0 ] || flunk "corvinal $args: exit code $rc: $(cat "$WORK/err")"
  if ! cmp -s "$WORK/$file" "$WORK/cli.txt"; then
    flunk "corvinal $args differs from the screens' $file:"
    diff <(od -c "$WORK/$file") <(od -c "$WORK/cli.txt") | head -10
  fi
done
# Standard input and output: the refused file of before goes in through a pipe now.
out=$(cd "$WORK" && "$BIN" --import - <"$WORK/more.csv")
[ "$out" = '1 listing imported into C:\StampFil.DAT' ] || flunk "--import - printed: $out"
found=$(cd "$WORK" && "$BIN" --find us | tail -n 1 | tr -d '\r')
[ "${found:0:6}" = "US,99," ] || flunk "--find us | tail printed: $found"

# The ranges select different listings, so the comparison means something.
[ "$(md5sum <"$WORK/R1.TXT")" != "$(md5sum <"$WORK/R2.TXT")" ] || flunk "catalog and mint reports are equal"

echo "compared ${#checks[@]} reports"
exit $fail
