#!/bin/sh
# Builds the Debian package of a build tree, unpacks it (never installs it),
# checks its metadata and files, and runs the unpacked binary on the example logs.
#
# Usage: package_deb_test.sh <build dir> <source dir>
set -u
build=$1
src=$2

# tool:Debian package that brings it
for need in cpack:cmake dpkg-deb:dpkg dpkg-shlibdeps:dpkg-dev file:file gzip:gzip; do
  if ! command -v "${need%%:*}" >/dev/null 2>&1; then
    echo "SKIP: ${need%%:*} is not installed (Debian package ${need#*:})"
    exit 77
  fi
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/pvdeb.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

# The package goes to the temporary directory, so the build tree keeps no
# trace of the test.
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/out" >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log"
  fail "cpack -G DEB"
fi
set -- "$tmp"/out/*.deb
[ "$#" -eq 1 ] && [ -f "$1" ] || fail "expected exactly one .deb, found: $*"
deb=$1
case $(basename "$deb") in
  pellmorvane_*_*.deb) ;;
  *) fail "unexpected package name $(basename "$deb")" ;;
esac

# Metadata.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = pellmorvane ] || fail "Package: $(field Package)"
[ -n "$(field Version)" ] || fail "no Version"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ "$(field Section)" = games ] || fail "Section: $(field Section)"
case $(field Homepage) in
  http://* | https://*) ;;
  *) fail "Homepage: $(field Homepage)" ;;
esac
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
case $depends in
  *libc6*) ;;
  *) fail "Depends does not come from the linked libraries: '$depends'" ;;
esac
case $depends in
  *libstdc++6*) ;;
  *) fail "Depends lacks libstdc++6: '$depends'" ;;
esac

# Files: exactly these, nothing else.
dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | sort >"$tmp/files"
cat >"$tmp/expected" <<'LIST'
./usr/bin/pellmorvane
./usr/share/doc/pellmorvane/pvconfig.txt
./usr/share/doc/pellmorvane/readme.txt
./usr/share/man/man1/pellmorvane.1.gz
LIST
if ! cmp -s "$tmp/files" "$tmp/expected"; then
  diff "$tmp/expected" "$tmp/files"
  fail "file list of the package"
fi

dpkg-deb -x "$deb" "$tmp/root" || fail "dpkg-deb -x"
root=$tmp/root
[ -x "$root/usr/bin/pellmorvane" ] || fail "binary not executable"
cmp -s "$root/usr/share/doc/pellmorvane/readme.txt" "$src/readme.txt" || fail "readme.txt differs"
cmp -s "$root/usr/share/doc/pellmorvane/pvconfig.txt" "$src/examples/server/pvconfig.txt" ||
  fail "sample configuration differs"
gzip -dc "$root/usr/share/man/man1/pellmorvane.1.gz" | cmp -s - "$src/docs/pellmorvane.1" ||
  fail "man page differs"

# The unpacked binary on a copy of the example server directory, with the
# sample configuration from the package.
mkdir "$tmp/server"
cp -R "$src/examples/server/logs" "$tmp/server/logs"
cp "$root/usr/share/doc/pellmorvane/pvconfig.txt" "$tmp/server/pvconfig.txt"
status=0
(cd "$tmp/server/logs" && "$root/usr/bin/pellmorvane" >"$tmp/console.txt" 2>"$tmp/stderr.txt") || status=$?
[ "$status" -eq 0 ] || { cat "$tmp/console.txt"; fail "exit status $status"; }
[ ! -s "$tmp/stderr.txt" ] || fail "output on stderr: $(cat "$tmp/stderr.txt")"
[ -f "$tmp/server/pvban.cfg" ] || fail "no ../pvban.cfg"
grep '^banid ' "$tmp/server/pvban.cfg" >"$tmp/bans"
cat >"$tmp/expected-bans" <<'BANS'
banid 0.0 4711815
banid 0.0 998877
banid 0.0 356621
banid 0.0 5550123
banid 0.0 STEAM_0:1:2345678
banid 0.0 STEAM_0:0:4711815
BANS
if ! cmp -s "$tmp/bans" "$tmp/expected-bans"; then
  diff "$tmp/expected-bans" "$tmp/bans"
  fail "bans of the example run"
fi
grep -q '^ -> Erstelle Ban-Datei\.\.\.done!$' "$tmp/console.txt" || fail "no ban-file message"
[ ! -e "$tmp/server/pvban.htm" ] || fail "page written although no HTML path is set"

echo "package ok: $(basename "$deb"), Depends: $depends"
