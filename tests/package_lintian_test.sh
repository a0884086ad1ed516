#!/bin/sh
# Builds the Debian package of a build tree and runs lintian on it: any error
# or warning fails; informational tags are shown but pass.
#
# Usage: package_lintian_test.sh <build dir> <source dir>
set -u
build=$1
src=$2
. "$src/tests/package_support.sh"

need_tools lintian:lintian cpack:cmake dpkg-deb:dpkg dpkg-shlibdeps:dpkg-dev file:file gzip:gzip
build_deb

# --fail-on sets the exit status; the tags are read as well, so that a lintian
# whose exit status means something else cannot pass a warning.
status=0
lintian --fail-on error,warning --display-info "$deb" >"$tmp/lintian.txt" 2>"$tmp/lintian.err" ||
  status=$?
cat "$tmp/lintian.txt"
if [ "$status" -ne 0 ] || grep -q '^[EW]: ' "$tmp/lintian.txt"; then
  cat "$tmp/lintian.err"
  fail "lintian on $(basename "$deb") (exit status $status)"
fi
echo "lintian ok: $(basename "$deb"), $(lintian --version)"
