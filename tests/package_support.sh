# Shared steps of the package tests, read with "." by each of them: the check
# for the tools a test needs, and the build of the .deb into a temporary directory.
#
# The reading script sets $build (the build tree) before calling build_deb.

fail() {
  echo "FAIL: $*"
  exit 1
}

# need_tools tool:package...: skips the test (77) when a tool is missing,
# naming the Debian package that brings it.
need_tools() {
  for need in "$@"; do
    if ! command -v "${need%%:*}" >/dev/null 2>&1; then
      echo "SKIP: ${need%%:*} is not installed (Debian package ${need#*:})"
      exit 77
    fi
  done
}

# Builds the package of $build into $tmp/out, a new temporary directory that
# is removed on exit (so the build tree keeps no trace of the test), and sets
# $deb to it.
build_deb() {
  tmp=$(mktemp -d "${TMPDIR:-/tmp}/pvdeb.XXXXXX")
  trap 'rm -rf "$tmp"' EXIT
  if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/out" >"$tmp/cpack.log" 2>&1; then
    cat "$tmp/cpack.log"
    fail "cpack -G DEB"
  fi
  set -- "$tmp"/out/*.deb
  [ "$#" -eq 1 ] && [ -f "$1" ] || fail "expected exactly one .deb, found: $*"
  deb=$1
}
