#!/usr/bin/env bash
# The check of build packages that every make command runs first: on a system where
# packages are missing it names all of them at once, in the order of the command's list,
# with one apt-get line that installs them, and stops the make command before it builds;
# `make deps` runs apt-get update and the install of everything that make run and make test
# need, as root, through sudo, or else says how to run it as root.
# The system is staged: stand-in programs on PATH, stand-in pkg-config modules.
# Usage: deps.sh <corvinal binary> <build directory>
source "$(dirname "${BASH_SOURCE[0]}")/../support/install-lib.sh" deps "$@"
SRC=$(readlink -f "$(dirname "${BASH_SOURCE[0]}")/../..")
CHECK=$SRC/tools/deps.sh
for tool in bash id pkg-config make; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is needed to stage the system"; exit 1; }
done
BASH_BIN=$(command -v bash)
MAKE_BIN=$(command -v make)

# A system with every package but the hidden ones: programs are stand-ins that do nothing,
# libraries are pkg-config modules without files.
PROGRAMS="cmake g++ make pkg-config tmux groff man dpkg-shlibdeps file strace clang++ clang-format clang-tidy run-clang-tidy git"
MODULES="ncursesw gtest gtest_main benchmark sqlite3"
stage() {  # directory, hidden programs and modules...
  local root=$1 name
  shift
  rm -rf "$root"
  mkdir -p "$root/bin" "$root/pc"
  ln -s "$BASH_BIN" "$root/bin/bash"
  ln -s "$(command -v id)" "$root/bin/id"
  for name in $PROGRAMS; do
    [[ " $* " == *" $name "* ]] && continue
    case $name in
      pkg-config) ln -s "$(command -v pkg-config)" "$root/bin/pkg-config" ;;
      make) ln -s "$MAKE_BIN" "$root/bin/make" ;;
      *) printf '#!/bin/sh\nexit 0\n' >"$root/bin/$name" && chmod +x "$root/bin/$name" ;;
    esac
  done
  for name in $MODULES; do
    [[ " $* " == *" $name "* ]] && continue
    printf 'Name: %s\nDescription: stand-in\nVersion: 1.0\n' "$name" >"$root/pc/$name.pc"
  done
}
in_stage() {  # directory, command...
  local root=$1
  shift
  env -u CXX PATH="$root/bin" PKG_CONFIG_LIBDIR="$root/pc" PKG_CONFIG_PATH= "$@"
}

# --- the check, command by command ----------------------------------------------------------
# make command | hidden programs and modules | the packages named, in order
cases=(
  "test|tmux|tmux"
  "test|tmux groff man gtest|libgtest-dev tmux groff-base man-db"
  "test|dpkg-shlibdeps file strace gtest_main|libgtest-dev dpkg-dev file strace"
  "run|pkg-config|pkg-config libncurses-dev"
  "run|cmake make ncursesw|cmake make libncurses-dev"
  "run|g++|g++"
  "bench|benchmark sqlite3|libbenchmark-dev libsqlite3-dev"
  "bench|tmux|"
  "fuzz|clang++ cmake|cmake clang"
  "package|dpkg-shlibdeps|dpkg-dev"
  "lint|clang-format|clang-format"
  "lint|run-clang-tidy|clang-tidy"
  "run test|tmux cmake|cmake tmux"
)
for case in "${cases[@]}"; do
  IFS='|' read -r command hidden want <<<"$case"
  stage "$WORK/sys" $hidden
  # shellcheck disable=SC2086
  in_stage "$WORK/sys" "$BASH_BIN" "$CHECK" check $command >"$WORK/out" 2>&1
  status=$?
  if [ -z "$want" ]; then
    [ $status = 0 ] && [ ! -s "$WORK/out" ] ||
      { cat "$WORK/out"; flunk "make $command with $hidden hidden: the check does not pass quietly"; }
    continue
  fi
  [ $status = 1 ] || flunk "make $command with $hidden hidden: the check exits with $status"
  grep -qx "make $command: missing packages: $want" "$WORK/out" ||
    { cat "$WORK/out"; flunk "make $command with $hidden hidden: the missing packages are not '$want'"; }
  [ "$(grep -c "apt-get install" "$WORK/out")" = 1 ] &&
    grep -qx "    apt-get update && apt-get install -y $want" "$WORK/out" ||
    { cat "$WORK/out"; flunk "make $command with $hidden hidden: not one apt-get line for '$want'"; }
done
in_stage "$WORK/sys" "$BASH_BIN" "$CHECK" check nonsense >/dev/null 2>&1
[ $? = 2 ] || flunk "the check accepts an unknown command"

# --- the make commands stop before building -------------------------------------------------
mkdir -p "$WORK/checkout"
for case in "test|tmux gtest|libgtest-dev tmux" "run|cmake|cmake" "install|ncursesw|libncurses-dev" \
  "package|file|file" "bench|sqlite3|libsqlite3-dev" "fuzz|clang++|clang"; do
  IFS='|' read -r target hidden want <<<"$case"
  stage "$WORK/sys" $hidden
  # shellcheck disable=SC2086
  in_stage "$WORK/sys" "$MAKE_BIN" -s -f "$SRC/Makefile" -C "$WORK/checkout" "$target" \
    PREFIX="$WORK/prefix" >"$WORK/out" 2>&1 && flunk "make $target with $hidden hidden succeeded"
  grep -q "missing packages: $want\$" "$WORK/out" ||
    { cat "$WORK/out"; flunk "make $target with $hidden hidden does not name $want"; }
  [ -z "$(ls -A "$WORK/checkout")" ] ||
    flunk "make $target with $hidden hidden went on to build: $(ls -A "$WORK/checkout")"
done

# --- make deps --------------------------------------------------------------------------------
ALL="cmake g++ make pkg-config libncurses-dev libgtest-dev tmux groff-base man-db dpkg-dev file strace"
stage "$WORK/sys"
# apt-get and sudo stand-ins that write down how they were called.
printf '#!/bin/sh\necho "apt-get $*" >>"%s"\n' "$WORK/calls" >"$WORK/sys/bin/apt-get"
printf '#!/bin/sh\necho "sudo $1" >>"%s"\nexec "$@"\n' "$WORK/calls" >"$WORK/sudo"
chmod +x "$WORK/sys/bin/apt-get" "$WORK/sudo"
want_root="apt-get update
apt-get install -y $ALL"
want_sudo="sudo apt-get
apt-get update
sudo apt-get
apt-get install -y $ALL"

: >"$WORK/calls"
in_stage "$WORK/sys" "$MAKE_BIN" -s -f "$SRC/Makefile" -C "$WORK/checkout" deps >"$WORK/out" 2>&1 ||
  { cat "$WORK/out"; flunk "make deps as root failed"; }
[ "$(cat "$WORK/calls")" = "$want_root" ] ||
  flunk "make deps as root ran: $(cat "$WORK/calls")"

# Not root: in a user namespace of its own the process is nobody; where there is none (in a
# chroot, say) it runs as nobody, on a copy of the check that nobody can read.
if unshare --user true 2>/dev/null; then
  as_user() { unshare --user "$@"; }
else
  chmod 755 "$WORK"
  chmod 666 "$WORK/calls"
  cp "$CHECK" "$WORK/deps-copy.sh"
  chmod 644 "$WORK/deps-copy.sh"
  CHECK=$WORK/deps-copy.sh
  as_user() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
fi
: >"$WORK/calls"
cp "$WORK/sudo" "$WORK/sys/bin/sudo"
as_user env PATH="$WORK/sys/bin" "$BASH_BIN" "$CHECK" install run test >"$WORK/out" 2>&1 ||
  { cat "$WORK/out"; flunk "make deps through sudo failed"; }
[ "$(cat "$WORK/calls")" = "$want_sudo" ] ||
  flunk "make deps as a user with sudo ran: $(cat "$WORK/calls")"

: >"$WORK/calls"
rm "$WORK/sys/bin/sudo"
as_user env PATH="$WORK/sys/bin" "$BASH_BIN" "$CHECK" install run test >"$WORK/out" 2>&1 &&
  flunk "make deps as a user without sudo succeeded"
[ -s "$WORK/calls" ] && flunk "make deps as a user without sudo ran: $(cat "$WORK/calls")"
grep -q "must run as root" "$WORK/out" &&
  grep -qxF "    su -c 'apt-get update && apt-get install -y $ALL'" "$WORK/out" ||
  { cat "$WORK/out"; flunk "make deps as a user without sudo does not say how to run it as root"; }

exit $fail
