#!/usr/bin/env bash
# The Debian package: built with CPack from this build, it is named after the project's
# version, holds the program, the manual page and the documentation under /usr and nothing
# else, declares its library dependencies and a description, resolves against this
# system's packages, and installs into a scratch root where the installed program runs
# and from which it is removed without a trace.
# Usage: package.sh <corvinal binary> <build directory>
source "$(dirname "${BASH_SOURCE[0]}")/../support/install-lib.sh" package "$@"
arch=$(dpkg --print-architecture)

# --- building it ---------------------------------------------------------------------------
if ! (cd "$WORK" && cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$WORK/out") \
  >"$WORK/cpack.log" 2>&1; then
  cat "$WORK/cpack.log"
  echo "FAIL: cpack -G DEB failed"
  exit 1
fi
deb=$WORK/out/corvinal_${version}_${arch}.deb
[ -f "$deb" ] || {
  ls "$WORK/out"
  echo "FAIL: no package named corvinal_${version}_${arch}.deb"
  exit 1
}

# --- its control fields --------------------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = corvinal ] || flunk "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || flunk "Version is '$(field Version)', not $version"
[ "$(field Architecture)" = "$arch" ] || flunk "Architecture is '$(field Architecture)'"
[ -n "$(field Maintainer)" ] || flunk "the package names no Maintainer"
[ -n "$(field Section)" ] || flunk "the package names no Section"
description=$(field Description)
summary=$(head -1 <<<"$description")
[ -n "$summary" ] || flunk "the Description has no summary line"
grep -q "stamp collection" <<<"$description" || flunk "the Description does not say what it is: $description"
[ "$(wc -l <<<"$description")" -gt 1 ] || flunk "the Description has no long description"
# The libraries the program is linked with, found by dpkg-shlibdeps, with their versions.
depends=$(field Depends)
for library in libc6 libncursesw6 libstdc++6; do
  [[ ", $depends" == *", $library (>= "* ]] ||
    flunk "Depends does not name $library with a version: $depends"
done

# --- its contents --------------------------------------------------------------------------
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $NF }' | sort)
expected=$(printf '%s\n' ./usr/bin/corvinal ./usr/share/doc/corvinal/README.md \
  ./usr/share/doc/corvinal/file-formats.md ./usr/share/man/man1/corvinal.1 | sort)
[ "$files" = "$expected" ] || {
  flunk "the package holds other files than the program, its manual page and its documentation:"
  diff <(echo "$expected") <(echo "$files")
}
dpkg-deb -c "$deb" | awk 'substr($1, 6, 1) == "w" || substr($1, 9, 1) == "w" || substr($1, 8, 1) != "r"' |
  grep . && flunk "entries of the package are writable by others or not readable by all"
dpkg-deb -c "$deb" | awk '$NF == "./usr/bin/corvinal"' | grep -q '^-rwxr-xr-x root/root' ||
  flunk "the program is not an executable owned by root"
dpkg-deb -c "$deb" | awk '{ print $2 }' | grep -qv '^root/root$' &&
  flunk "files of the package are not owned by root"

# --- apt accepts it on this system ---------------------------------------------------------
# A simulated install resolves the declared dependencies against the installed packages.
apt-get install -s "$deb" >"$WORK/apt.log" 2>&1 ||
  { cat "$WORK/apt.log"; flunk "apt-get install -s cannot install the package here"; }
grep -q "^Inst corvinal ($version" "$WORK/apt.log" ||
  { cat "$WORK/apt.log"; flunk "apt-get install -s does not install corvinal $version"; }

# --- installed into a scratch root ---------------------------------------------------------
ROOT=$WORK/root
mkdir -p "$ROOT/var/lib/dpkg/info" "$ROOT/var/lib/dpkg/updates"
: >"$ROOT/var/lib/dpkg/status"
# The scratch root has no libraries; the program runs on those of this system.
dpkg --root="$ROOT" --force-depends -i "$deb" >"$WORK/dpkg.log" 2>&1 ||
  { cat "$WORK/dpkg.log"; flunk "dpkg --root -i failed"; }
installed=$ROOT/usr/bin/corvinal
[ -x "$installed" ] || flunk "the installed root has no usr/bin/corvinal"
[ "$("$installed" --version 2>&1)" = "Corvinal Version $version" ] ||
  flunk "the installed program's --version says '$("$installed" --version 2>&1)'"
cmp -s "$installed" "$BIN" || flunk "the packaged program is not the one this build made"
man=$ROOT/usr/share/man/man1/corvinal.1
grep -q "^\.TH CORVINAL 1 [^ ]* \"Corvinal $version\"" "$man" ||
  flunk "the installed manual page's title line does not carry version $version"
grep -q '@[A-Z_]*@' "$man" && flunk "the installed manual page has unfilled placeholders"
if command -v man >/dev/null; then
  MANWIDTH=80 man -l "$man" 2>/dev/null | grep -q "Corvinal $version" ||
    flunk "man -l cannot show the installed manual page"
fi
dpkg --root="$ROOT" -r corvinal >>"$WORK/dpkg.log" 2>&1 || flunk "dpkg --root -r failed"
left=$(cd "$ROOT" && find usr -type f 2>/dev/null)
[ -z "$left" ] || flunk "removing the package leaves files behind: $left"

exit $fail
