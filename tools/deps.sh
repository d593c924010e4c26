#!/usr/bin/env bash
# The Debian packages each make command needs, checked before anything is built so that a
# missing one is named together with all the others, in one apt-get line.
#
#   deps.sh check COMMAND...     exit 0 when everything is there; else name what is missing
#                                and the line that installs it, and exit 1
#   deps.sh install COMMAND...   apt-get update, then apt-get install of every package the
#                                commands need (through sudo when not root)
#
# COMMAND is one of: run test bench fuzz package lint.
set -u

# What each command needs on top of what building the program needs.
packages_for() {
  case $1 in
    run | build | install) echo "cmake g++ make pkg-config libncurses-dev" ;;
    test) echo "$(packages_for run) libgtest-dev tmux groff-base man-db dpkg-dev file strace" ;;
    bench) echo "$(packages_for run) libbenchmark-dev libsqlite3-dev" ;;
    fuzz) echo "$(packages_for run) clang" ;;
    package) echo "$(packages_for run) dpkg-dev file" ;;
    lint) echo "$(packages_for run) clang-format clang-tidy git" ;;
    *)
      echo "deps.sh: unknown command $1" >&2
      exit 2
      ;;
  esac
}

# Whether a package's part that the build uses is there: its program on PATH, or its
# pkg-config module (without pkg-config the libraries count as missing, as the build
# finds them through it).
present() {
  case $1 in
    g++) command -v "${CXX:-g++}" >/dev/null ;;
    clang) command -v clang++ >/dev/null ;;
    clang-tidy) command -v clang-tidy >/dev/null && command -v run-clang-tidy >/dev/null ;;
    groff-base) command -v groff >/dev/null ;;
    man-db) command -v man >/dev/null ;;
    dpkg-dev) command -v dpkg-shlibdeps >/dev/null ;;
    libncurses-dev) pkg-config --exists ncursesw 2>/dev/null ;;
    libgtest-dev) pkg-config --exists gtest gtest_main 2>/dev/null ;;
    libbenchmark-dev) pkg-config --exists benchmark 2>/dev/null ;;
    libsqlite3-dev) pkg-config --exists sqlite3 2>/dev/null ;;
    *) command -v "$1" >/dev/null ;;
  esac
}

# The packages of the commands, each named once, in order.
wanted() {
  local command package
  declare -A seen=()
  for command in "$@"; do
    for package in $(packages_for "$command"); do
      [ -n "${seen[$package]:-}" ] && continue
      seen[$package]=1
      echo "$package"
    done
  done
}

# The apt-get line that installs the packages, as this user can run it: directly as root,
# through sudo, or else through su.
install_line() {
  local line="apt-get update && apt-get install -y $*"
  if [ "$(id -u)" = 0 ]; then
    echo "$line"
  elif command -v sudo >/dev/null; then
    echo "sudo apt-get update && sudo apt-get install -y $*"
  else
    echo "su -c '$line'"
  fi
}

mode=${1:-}
[ $# -gt 0 ] && shift
if [ "$mode" != check ] && [ "$mode" != install ] || [ $# -eq 0 ]; then
  echo "usage: deps.sh check|install COMMAND..." >&2
  exit 2
fi
for command in "$@"; do
  packages_for "$command" >/dev/null || exit 2
done
all=$(wanted "$@")

if [ "$mode" = check ]; then
  missing=()
  for package in $all; do
    present "$package" || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && exit 0
  {
    echo "make $*: missing packages: ${missing[*]}"
    echo "Install them with"
    echo ""
    echo "    $(install_line "${missing[@]}")"
    echo ""
    echo "or install everything that make run and make test need with: make deps"
  } >&2
  exit 1
fi

# install: as root, or through sudo; without sudo, say how.
# shellcheck disable=SC2086
if [ "$(id -u)" = 0 ]; then
  apt-get update && apt-get install -y $all
elif command -v sudo >/dev/null; then
  sudo apt-get update && sudo apt-get install -y $all
else
  echo "make deps installs packages and so must run as root, and there is no sudo. Run" >&2
  echo "" >&2
  echo "    $(install_line $all)" >&2
  exit 1
fi
