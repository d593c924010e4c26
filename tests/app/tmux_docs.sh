#!/bin/bash
# The documentation against the real binary: the manual page formats without a warning, has
# its sections and the binary's version, names every option and environment variable that
# --help prints (and so does the README), is installed beside the binary, and the README's
# screen captures are what the program shows in an 80 x 25 terminal.
# Run with the binary's path as $1.
export LC_ALL=C.UTF-8
source "$(dirname "${BASH_SOURCE[0]}")/../support/tmux-lib.sh" "$@"

SRC=$(readlink -f "$(dirname "${BASH_SOURCE[0]}")/../..")
BUILD=$(dirname "$BIN")
# The build fills the version into docs/corvinal.1; the page checked is the one it made.
MAN=$BUILD/corvinal.1
README=$SRC/README.md
[ -f "$MAN" ] || { echo "FAIL: $MAN is missing"; exit 1; }
grep -q '@[A-Z_]*@' "$MAN" && flunk "the built manual page has unfilled placeholders"

# --- the manual page formats cleanly --------------------------------------------------------
rendered=""
if command -v groff >/dev/null; then
  warnings=$(groff -man -ww -z "$MAN" 2>&1)
  [ -z "$warnings" ] || flunk "groff -man -ww -z reports: $warnings"
  rendered=$(groff -man -Tascii -P-cbou "$MAN" 2>/dev/null)
elif command -v man >/dev/null; then
  echo "groff is not installed: the manual page is rendered with man -l, unchecked for warnings"
  rendered=$(MANWIDTH=80 man -l "$MAN" 2>/dev/null | col -b)
elif [ -n "${CI:-}" ]; then
  flunk "neither groff nor man is installed (apt-get install groff-base man-db)"
else
  echo "SKIP: neither groff nor man is installed; the manual page's formatting is not checked"
fi
if [ -n "${CI:-}" ] && ! command -v groff >/dev/null; then
  flunk "groff is not installed, so the manual page is not checked for warnings (apt-get install groff-base)"
fi
# Words broken at line ends would hide names from the checks below.
flat=$(sed 's/[[:space:]]\+/ /g' <<<"$rendered" | tr '\n' ' ')
[ -n "$rendered" ] || flat=$(sed 's/\\-/-/g; s/\\e/\\/g' "$MAN" | tr '\n' ' ')

for section in NAME SYNOPSIS DESCRIPTION OPTIONS KEYS FILES ENVIRONMENT "EXIT STATUS" EXAMPLES; do
  grep -q "^\.SH \"\?$section\"\?\$" "$MAN" || flunk "the manual page has no $section section"
done

version=$("$BIN" --version | sed -n 's/^Corvinal Version //p')
[ -n "$version" ] || flunk "--version printed no version"
grep -q "^\.TH CORVINAL 1 [^ ]* \"Corvinal $version\"" "$MAN" ||
  flunk "the manual page's title line does not carry version $version"

# --- everything --help names is documented --------------------------------------------------
help=$("$BIN" --help) || flunk "--help failed"
options=$(grep -oE -- '--[a-z][a-z-]+' <<<"$help" | sort -u)
variables=$(grep -oE '\b(NO_COLOR|CORVINAL_[A-Z_]+)\b' <<<"$help" | sort -u)
[ -n "$options" ] || flunk "--help names no option"
[ -n "$variables" ] || flunk "--help names no environment variable"
for word in $options $variables; do
  grep -qF -- " $word" <<<" $flat" || flunk "the manual page does not mention $word"
  grep -qF -- "$word" "$README" || flunk "README.md does not mention $word"
done
described=$(sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$MAN" | sed -n 's/^\.B \(\\-\\-[a-z-]*\).*/\1/p' |
  sed 's/\\-/-/g')
for option in $options; do
  grep -qx -- "$option" <<<"$described" ||
    flunk "$option has no entry in the manual page's OPTIONS section"
done
environment=$(sed -n '/^\.SH ENVIRONMENT/,/^\.SH /p' "$MAN")
for variable in $variables; do
  grep -q "^\.B $variable\$" <<<"$environment" ||
    flunk "$variable has no entry in the manual page's ENVIRONMENT section"
done

# --- the install rule puts the binary and the manual page under the prefix ----------------
if [ -f "$BUILD/cmake_install.cmake" ] && command -v cmake >/dev/null; then
  cmake --install "$BUILD" --prefix "$WORK/prefix" >/dev/null 2>&1 || flunk "cmake --install failed"
  [ -x "$WORK/prefix/bin/corvinal" ] || flunk "the install puts no bin/corvinal under the prefix"
  cmp -s "$MAN" "$WORK/prefix/share/man/man1/corvinal.1" ||
    flunk "the install puts no copy of the built manual page in share/man/man1"
else
  echo "SKIP: $BUILD is not a CMake build directory; the install rule is not checked"
fi

# --- the README's screen captures are the program's screens ----------------------------------
# The fenced block after "<!-- screen: NAME -->", padded to the 25 rows of the screen.
readme_screen() {
  awk -v marker="<!-- screen: $1 -->" '
    $0 == marker { found = 1; next }
    found == 1 && /^```/ { found = 2; next }
    found == 2 && /^```/ { exit }
    found == 2 { print }' "$README" | sed 's/[[:space:]]*$//' | head -25
}
compare_screen() {  # name
  local want got
  want=$(readme_screen "$1")
  [ -n "$want" ] || { flunk "README.md has no capture \"$1\""; return; }
  want=$(printf '%s\n' "$want"; for ((i = $(wc -l <<<"$want"); i < 25; i++)); do echo; done)
  got=$(sed 's/[[:space:]]*$//' <<<"$screen")
  if [ "$want" != "$got" ]; then
    flunk "README.md's capture \"$1\" differs from the program's screen:"
    diff <(echo "$want") <(echo "$got")
  fi
}
field() { [ -n "$1" ] && text "$1"; keys Enter; }

start_program "$WORK"
need "Data Files do not exist. Create them (Y/N)?" "the creation screen"
keys y Enter
need "STAMP INVENTORY/CATALOG SYSTEM" "the main menu"
sleep 0.2
capture
compare_screen "main menu"

keys 2
need "Enter Catalog Type of New Listing" "the add form"
for v in us 2 "" sg 2 "" 10c 07/01/1847 "George Washington" Imperf "1847 Issue" 891000 4 \
         2800 1100 "" "" "" 1 "" ""; do
  field "$v"
done
need "Press ENTER to accept Entry" "the accept prompt"
keys Enter
need "for the Next New Entry" "the browse line after storing"
keys Enter
need "STAMP INVENTORY/CATALOG SYSTEM" "the main menu after adding"
keys 1
need "Enter Catalog Type to Display" "the key entry"
field us
field 2
field ""
need "Pg Up for Previous or Pg Dn for Next" "the listing"
sleep 0.2
capture
compare_screen "view listing"
keys Enter
need "STAMP INVENTORY/CATALOG SYSTEM" "the main menu after viewing"
keys X
expect "exit=0" "exit through X"
exit $fail
