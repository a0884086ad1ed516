#!/bin/sh
# Builds the Debian package of a build tree, unpacks it (never installs it),
# checks its metadata and files, and runs the unpacked binary on the example logs.
#
# Usage: package_deb_test.sh <build dir> <source dir>
set -u
build=$1
src=$2

. "$src/tests/package_support.sh"

need_tools cpack:cmake dpkg-deb:dpkg dpkg-shlibdeps:dpkg-dev file:file gzip:gzip
build_deb

case $(basename "$deb") in
  pellmorvane_*_*.deb) ;;
  *) fail "unexpected package name $(basename "$deb")" ;;
esac

# Metadata.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = pellmorvane ] || fail "Package: $(field Package)"
[ -n "$(field Version)" ] || fail "no Version"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ "$(field Section)" = admin ] || fail "Section: $(field Section)"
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
# libsqlite3 is linked; libpq is loaded only for a PostgreSQL store.
for lib in libsqlite3-0 libpq5; do
  case $depends in
    *$lib*) ;;
    *) fail "Depends lacks $lib: '$depends'" ;;
  esac
done

# Files: exactly these, nothing else.
dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | sort >"$tmp/files"
cat >"$tmp/expected" <<'LIST'
./usr/bin/pellmorvane
./usr/share/doc/pellmorvane/changelog.gz
./usr/share/doc/pellmorvane/copyright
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
doc=$root/usr/share/doc/pellmorvane
gzip -dc "$doc/changelog.gz" | cmp -s - "$src/docs/changelog" || fail "changelog differs"
# The newest changelog entry is the package's version.
top=$(gzip -dc "$doc/changelog.gz" | sed -n '1s/^pellmorvane (\([^)]*\)) .*/\1/p')
[ "$top" = "$(field Version)" ] ||
  fail "newest changelog entry is '$top', the package is $(field Version): add an entry to docs/changelog"

# The copyright file carries LICENSE: its holder, and its permission text as
# the licence body (one space of indent, " ." for an empty line).
head -n 1 "$doc/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
  fail "copyright: no machine-readable Format line"
holder=$(sed -n 's/^Copyright (c) //p' "$src/LICENSE")
grep -qx "Copyright: $holder" "$doc/copyright" || fail "copyright: no 'Copyright: $holder'"
awk '/^License: Expat$/ { body = "" ; next } /^ / { line = substr($0, 2); if (line == ".") line = ""; body = body line "\n" }
     END { printf "%s", body }' "$doc/copyright" >"$tmp/license-body"
sed -n '/^Permission is hereby granted/,$p' "$src/LICENSE" >"$tmp/license-text"
if ! cmp -s "$tmp/license-body" "$tmp/license-text"; then
  diff "$tmp/license-text" "$tmp/license-body"
  fail "copyright: licence body differs from LICENSE"
fi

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
