#!/bin/sh
# Runs pellmorvane on a fresh copy of the bundled example server directory
# and tells where the ban file, the HTML page (and its copy) and the ban list
# page landed.
#
# Usage: examples/run-example.sh [path/to/pellmorvane]
# The default binary is build/example/pellmorvane (cmake --workflow --preset example).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-"$here/../build/example/pellmorvane"}
if [ ! -x "$bin" ]; then
  echo "run-example.sh: no pellmorvane binary at $bin" >&2
  echo "build it first: cmake --workflow --preset example" >&2
  exit 1
fi
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")

dir=$(mktemp -d "${TMPDIR:-/tmp}/pellmorvane-example.XXXXXX")
cp -R "$here/server/." "$dir/"
mkdir "$dir/www"

# The page is written only when a target path for its copy is set. The sample
# configuration leaves htmlpfad commented out, so the path is given here.
# The copy receives the page that the previous run left, so the second run
# (as in the next night) is the one that fills www/pvban.htm.
# The ban list page goes straight to www/bans.htm.
cd "$dir/logs"
status=0
"$bin" -htpfad "$dir/www/pvban.htm" -listenseite "$dir/www/bans.htm" || status=$?
if [ "$status" -eq 0 ]; then
  "$bin" -htpfad "$dir/www/pvban.htm" -listenseite "$dir/www/bans.htm" >"$dir/second-run.txt" ||
    status=$?
  echo "second run (as in the next night): console output in $dir/second-run.txt;"
  echo "it copied the page of the first run to www/ before writing its own."
fi

echo "exit status: $status"
echo "ban file:   $dir/pvban.cfg"
echo "HTML page:  $dir/pvban.htm"
echo "page copy:  $dir/www/pvban.htm"
echo "ban list:   $dir/www/bans.htm"
echo "example directory (remove when done): $dir"

# Two servers of one network: examples/server and examples/server2 side by
# side share the SQLite ban store netz.db above them. The first records its
# cheaters there; the second's ban file then bans them too.
net=$(mktemp -d "${TMPDIR:-/tmp}/pellmorvane-network.XXXXXX")
cp -R "$here/server" "$here/server2" "$net/"
net_status=0
(cd "$net/server/logs" && "$bin" -datenbank ../../netz.db >"$net/server/run.txt") || net_status=$?
[ "$net_status" -ne 0 ] || (cd "$net/server2/logs" && "$bin" >"$net/server2/run.txt") || net_status=$?
echo "network of two servers, exit status: $net_status"
echo "ban store:           $net/netz.db"
echo "first server's ban file:  $net/server/pvban.cfg"
echo "second server's ban file: $net/server2/pvban.cfg (with the first's cheaters)"
echo "network directory (remove when done): $net"
[ "$status" -ne 0 ] || status=$net_status
exit "$status"
