#!/usr/bin/env bash
# The install rules of this build: the program, the manual page with the project's version
# filled in and the documentation land in the GNU directories under the prefix, and under
# DESTDIR when it is set; the uninstall target removes all of it; an install into a prefix
# that the user cannot write stops at once with advice, leaving nothing half-installed.
# Usage: install_rules.sh <corvinal binary> <build directory>
source "$(dirname "${BASH_SOURCE[0]}")/../support/install-lib.sh" install "$@"
[ "$("$BIN" --version)" = "Corvinal Version $version" ] ||
  flunk "--version says '$("$BIN" --version)', the project's version is $version"

FILES="bin/corvinal
share/doc/corvinal/README.md
share/doc/corvinal/file-formats.md
share/man/man1/corvinal.1"

files_under() { (cd "$1" 2>/dev/null && find . -type f -o -type l | sed 's|^\./||' | sort); }

check_installed() {  # root, what
  local root=$1
  local got
  got=$(files_under "$root")
  [ "$got" = "$FILES" ] || {
    flunk "$2 installs other files than expected:"
    diff <(echo "$FILES") <(echo "$got")
  }
  [ -x "$root/bin/corvinal" ] && [ "$("$root/bin/corvinal" --version)" = "Corvinal Version $version" ] ||
    flunk "$2: the installed program does not run or has another version"
  grep -q "^\.TH CORVINAL 1 [^ ]* \"Corvinal $version\"" "$root/share/man/man1/corvinal.1" ||
    flunk "$2: the installed manual page does not carry version $version"
  grep -q '@[A-Z_]*@' "$root/share/man/man1/corvinal.1" &&
    flunk "$2: the installed manual page has unfilled placeholders"
}

uninstall() {  # what
  cmake --build "$BUILD" --target uninstall >"$WORK/uninstall.log" 2>&1 ||
    { cat "$WORK/uninstall.log"; flunk "$1: the uninstall target failed"; }
}

# --- into a prefix, then uninstalled --------------------------------------------------------
RECORD=$BUILD/installed-files.txt
rm -f "$RECORD"
cmake --install "$BUILD" --prefix "$WORK/prefix" >"$WORK/install.log" 2>&1 ||
  { cat "$WORK/install.log"; flunk "cmake --install --prefix failed"; }
check_installed "$WORK/prefix" "an install into a prefix"
# Files the user put there meanwhile are not the install's to remove.
echo "notes" >"$WORK/prefix/share/doc/notes.txt"
uninstall "a prefix"
left=$(files_under "$WORK/prefix")
[ "$left" = "share/doc/notes.txt" ] || flunk "uninstall leaves or removes other files: $left"
[ -e "$WORK/prefix/share/doc/corvinal" ] && flunk "uninstall leaves share/doc/corvinal behind"
[ -e "$RECORD" ] && flunk "uninstall leaves its record behind"
# Nothing installed any more: the uninstall target says so rather than succeeding.
cmake --build "$BUILD" --target uninstall >"$WORK/again.log" 2>&1 &&
  flunk "uninstall with nothing installed succeeded"
grep -q "Nothing to uninstall" "$WORK/again.log" ||
  { cat "$WORK/again.log"; flunk "uninstall with nothing installed does not say so"; }

# --- staged under DESTDIR, beside a second prefix, with a package built between ----------------
DESTDIR=$WORK/stage cmake --install "$BUILD" --prefix /opt/corvinal >"$WORK/install.log" 2>&1 ||
  { cat "$WORK/install.log"; flunk "cmake --install with DESTDIR failed"; }
check_installed "$WORK/stage/opt/corvinal" "an install with DESTDIR"
[ -e /opt/corvinal/bin/corvinal ] && flunk "an install with DESTDIR wrote outside DESTDIR"
[ "$(find "$WORK/stage" -mindepth 1 -maxdepth 1)" = "$WORK/stage/opt" ] ||
  flunk "an install with DESTDIR wrote beside the prefix: $(ls "$WORK/stage")"
cmake --install "$BUILD" --prefix "$WORK/second" >"$WORK/install.log" 2>&1 ||
  { cat "$WORK/install.log"; flunk "a second cmake --install failed"; }
# A package staged from the same build installs too, under /usr below its staging
# directory; that is no install of the user's and must not be recorded as /usr/bin/corvinal.
(cd "$WORK" && cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$WORK/package") \
  >"$WORK/cpack.log" 2>&1 || { cat "$WORK/cpack.log"; flunk "cpack failed"; }
outside=$(grep -v "^$WORK/stage/opt/corvinal/\|^$WORK/second/" "$RECORD")
[ -z "$outside" ] || flunk "the install record lists files the installs did not make: $outside"
# One uninstall removes what both installs put in place, without DESTDIR set again.
uninstall "DESTDIR and a second prefix"
[ -z "$(files_under "$WORK/stage")" ] || flunk "uninstall leaves files under DESTDIR"
[ -z "$(files_under "$WORK/second")" ] || flunk "uninstall leaves files of the second install"

# --- a prefix the user cannot write ---------------------------------------------------------
# The tests run as root, for whom every directory is writable. Without the capabilities
# that override file permissions root keeps its files but is refused a directory without
# write bits, as a user is. Where those cannot be given up, a user namespace of its own does
# the same; failing both, the install runs as nobody (the build directory must then be
# readable by all).
mkdir -p "$WORK/readonly/usr/bin"
chmod 555 "$WORK/readonly/usr" "$WORK/readonly/usr/bin"
chmod 755 "$WORK"
if setpriv --bounding-set=-dac_override,-dac_read_search true 2>/dev/null; then
  as_user() { setpriv --bounding-set=-dac_override,-dac_read_search "$@"; }
elif unshare --user true 2>/dev/null; then
  as_user() { unshare --user "$@"; }
else
  as_user() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
fi
as_user test -w "$WORK/readonly/usr" && { echo "FAIL: cannot give up root's write access"; exit 1; }
as_user cmake --install "$BUILD" --prefix "$WORK/readonly/usr" >"$WORK/refused.log" 2>&1 &&
  flunk "an install into a directory without write access succeeded"
grep -q "^ *$WORK/readonly/usr/bin\$" "$WORK/refused.log" &&
  grep -q "sudo make install" "$WORK/refused.log" &&
  grep -qF 'make install PREFIX=$HOME/.local' "$WORK/refused.log" ||
  { cat "$WORK/refused.log"; flunk "the refused install does not advise sudo or PREFIX=\$HOME/.local"; }
grep -q "Permission denied\|Installing:" "$WORK/refused.log" &&
  { cat "$WORK/refused.log"; flunk "the refused install tried to write files"; }
chmod -R u+w "$WORK/readonly"
[ -z "$(files_under "$WORK/readonly")" ] || flunk "the refused install left files"
# A missing directory counts by the parent that would hold it: share/ does not exist yet.
chmod 755 "$WORK/readonly/usr/bin"
chmod 555 "$WORK/readonly/usr"
as_user cmake --install "$BUILD" --prefix "$WORK/readonly/usr" >"$WORK/refused.log" 2>&1 &&
  flunk "an install whose share directory cannot be made succeeded"
grep -q "^ *$WORK/readonly/usr\$" "$WORK/refused.log" ||
  { cat "$WORK/refused.log"; flunk "the refused install does not name the directory it cannot make"; }
chmod -R u+w "$WORK/readonly"
[ -z "$(files_under "$WORK/readonly")" ] || flunk "the refused install left files"

exit $fail
