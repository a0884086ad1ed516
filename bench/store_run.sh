#!/usr/bin/env bash
# Ban-store benchmark: a whole run over a generated year of day logs with an
# SQLite store against the same run without one, and the ban file of one
# server in a network of 200 servers and 30,000 bans.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
bin="$root/build/bench/pellmorvane"
pvgen="$root/build/bench/bench/pvgen"
corpus=/tmp/pv-corpus-1g
net=/tmp/pv-store-network
out="$root/build/bench-results"
runs=10
servers=200
per_server=150

usage() {
  cat <<USAGE
usage: bench/store_run.sh [-b BIN] [-g PVGEN] [-c DIR] [-n DIR] [-o DIR] [-r N]
  -c DIR  the year corpus, made or reused (default $corpus, as whole_run.sh makes it)
  -n DIR  the network of $servers server directories, made anew (default $net)
  -o DIR  results (default $out)
  -r N    hyperfine runs per command (default $runs)
Build first: cmake --preset bench && cmake --build --preset bench
USAGE
}
while getopts "b:g:c:n:o:r:h" opt; do
  case "$opt" in
    b) bin="$(realpath "$OPTARG")" ;;
    g) pvgen="$(realpath "$OPTARG")" ;;
    c) corpus="$OPTARG" ;;
    n) net="$OPTARG" ;;
    o) out="$OPTARG" ;;
    r) runs="$OPTARG" ;;
    h) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done
command -v hyperfine >/dev/null || { echo "store_run.sh: hyperfine is needed" >&2; exit 1; }
mkdir -p "$out"

# 1. A year of logs, with and without a store. The store's runs after the
# first find every sighting held already: the steady state of a nightly run.
[ -d "$corpus/logs" ] || "$pvgen" --days 365 --logs-per-day 20 --log-size 147000 --seed 1 "$corpus"
db="$corpus/netz.db"
rm -f "$db" "$db-wal" "$db-shm"
(cd "$corpus/logs" && "$bin" -datenbank ../netz.db >/dev/null)
cd "$corpus/logs"
hyperfine --warmup 2 --runs "$runs" --export-json "$out/store-year.json" \
  --export-markdown "$out/store-year.md" \
  -n "without a store" "$bin >/dev/null" \
  -n "SQLite store, steady state" "$bin -datenbank ../netz.db >/dev/null" \
  -n "SQLite store, first run" --prepare "rm -f ../first.db ../first.db-wal ../first.db-shm" \
  "$bin -datenbank ../first.db >/dev/null"
rm -f ../first.db ../first.db-wal ../first.db-shm

# 2. A network: $servers servers with $per_server cheaters of their own each
# ($((servers * per_server)) bans), every one recorded in one SQLite store.
rm -rf "$net"
mkdir -p "$net"
for s in $(seq 0 $((servers - 1))); do
  d="$net/server$s"
  mkdir -p "$d/logs"
  printf 'servername Server %s\ndatenbank ../../netz.db\n' "$s" >"$d/pvconfig.txt"
  awk -v s="$s" -v n="$per_server" 'BEGIN {
    for (i = 0; i < n; i++) {
      id = 1000000 + s * n + i
      printf "L 07/26/2002 - 12:%02d:%02d: Secure: \"Cheater%d<1><%d><>\" was caught by the cheat check on this game server.\n", int(i / 60) % 60, i % 60, id, id
    }
  }' >"$d/logs/L0726000.log"
done
for s in $(seq 0 $((servers - 1))); do (cd "$net/server$s/logs" && "$bin" >/dev/null); done
cd "$net/server0/logs"
hyperfine --warmup 2 --runs "$runs" --export-json "$out/store-network.json" \
  --export-markdown "$out/store-network.md" \
  -n "one server's run, ban file of $((servers * per_server)) bans" "$bin >/dev/null"
grep -c '^banid' ../pvban.cfg
cat "$out/store-year.md" "$out/store-network.md"
