# Shared by the tests of the build's own rules, tests/install/*.sh, which run with the
# binary's path and the build directory:
#   source "$(dirname "${BASH_SOURCE[0]}")/../support/install-lib.sh" NAME "$@"
# gives BIN and BUILD (both absolute), WORK (a fresh temporary directory named after NAME,
# removed on exit), version (the project's version from the build's cache), fail (0, or 1
# once a check failed) and flunk, so that a script can end with `exit $fail`.

set -u

BIN=$(readlink -f "${2:?usage: $0 <binary> <build directory>}")
BUILD=$(readlink -f "${3:?usage: $0 <binary> <build directory>}")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/corvinal-$1-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
fail=0
flunk() {
  echo "FAIL: $*"
  fail=1
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
[ -n "$version" ] || { echo "FAIL: $BUILD/CMakeCache.txt holds no project version"; exit 1; }
