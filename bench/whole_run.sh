#!/usr/bin/env bash
# Whole-run benchmark: pellmorvane over a generated year of day logs, against cat,
# grep, ripgrep and a grep+awk+sort pipeline; peak RSS at two corpus sizes; empty sweep.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"

bin="$root/build/bench/pellmorvane"
pvgen="$root/build/bench/bench/pvgen"
corpus=/tmp/pv-corpus-1g
small=/tmp/pv-corpus-100m
empty=/tmp/pv-corpus-empty
out="$root/build/bench-results"
runs=10
rss_runs=3
# A year of logs: 365 days, 20 logs a day, 147,000 bytes each, about 1.0 GiB in
# 7,300 files; the small corpus has the same logs for 36 days, about 100 MiB.
big_args="--days 365 --logs-per-day 20 --log-size 147000 --seed 1"
small_args="--days 36 --logs-per-day 20 --log-size 147000 --seed 1"

usage() {
  cat <<EOF
usage: bench/whole_run.sh [options]
  -b BIN     pellmorvane binary (default $bin)
  -g PVGEN   corpus generator (default $pvgen)
  -c DIR     the 1 GiB corpus, made or reused (default $corpus)
  -s DIR     the 100 MiB corpus for the RSS comparison (default $small)
  -o DIR     results: JSON, markdown and tool outputs (default $out)
  -r N       hyperfine runs per command (default $runs)
  -a ARGS    pvgen arguments of the 1 GiB corpus (default "$big_args")
  -d         delete the corpora at the end (they are kept for reuse otherwise)
Build first: cmake --preset bench && cmake --build --preset bench
EOF
}

drop=0
while getopts "b:g:c:s:o:r:a:dh" opt; do
  case "$opt" in
    b) bin="$(realpath "$OPTARG")" ;;
    g) pvgen="$(realpath "$OPTARG")" ;;
    c) corpus="$OPTARG" ;;
    s) small="$OPTARG" ;;
    o) out="$OPTARG" ;;
    r) runs="$OPTARG" ;;
    a) big_args="$OPTARG" ;;
    d) drop=1 ;;
    h) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done

for f in "$bin" "$pvgen"; do
  [ -x "$f" ] || { echo "missing $f; build the bench preset first" >&2; usage >&2; exit 2; }
done

# Tools: hyperfine, ripgrep and GNU time come from Debian packages.
missing=()
command -v hyperfine >/dev/null || missing+=(hyperfine)
command -v rg >/dev/null || missing+=(ripgrep)
[ -x /usr/bin/time ] || missing+=(time)
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get update -q
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
  else
    echo "missing tools: ${missing[*]} (apt-get install ${missing[*]})" >&2
    exit 2
  fi
fi

export LC_ALL=C
mkdir -p "$out"
out="$(realpath "$out")"

# Makes the corpus in $1 with pvgen arguments $2, unless it was made with them.
corpus_for() {
  local dir="$1" args="$2"
  if [ -f "$dir/pvgen.stamp" ] && [ "$(cat "$dir/pvgen.stamp")" = "$args " ]; then
    echo "reusing $dir ($args)"
  else
    # shellcheck disable=SC2086
    "$pvgen" $args "$dir"
  fi
}

corpus_for "$corpus" "$big_args"
corpus_for "$small" "$small_args"
mkdir -p "$empty/logs"
rm -f "$empty"/logs/*
printf 'servername Kesselhaus\nstatistik ja\n' > "$empty/pvconfig.txt"

corpus="$(realpath "$corpus")"
list="$out/files.txt"
(cd "$corpus/logs" && ls | sort) > "$list"
nfiles=$(wc -l < "$list")
bytes=$(cd "$corpus/logs" && xargs cat < "$list" | wc -c)
echo "corpus: $nfiles logs, $bytes bytes; $(nproc) cores"

# The reference pipeline: ban list of the violations' WON IDs and the count of
# distinct connecting IDs, from one grep over all logs.
cat > "$out/pipeline.sh" <<EOF
set -e
grep -h -F -e Secure: -e connected, \$(cat "$list") |
  awk -F'[<>]' -v bans="$out/pipe-bans.raw" -v ids="$out/pipe-ids.raw" '
    \$0 ~ /: Secure: / { print "banid 0.0 " \$4 > bans; next }
    \$0 ~ / connected,/ { print \$4 > ids }'
sort -u "$out/pipe-bans.raw" > "$out/pipe-banlist.cfg"
sort -u "$out/pipe-ids.raw" | wc -l > "$out/pipe-players.txt"
EOF

# Warm the page cache, so every tool reads from memory.
(cd "$corpus/logs" && xargs cat < "$list" > /dev/null)

cd "$corpus/logs"
hyperfine --warmup 2 --runs "$runs" \
  --export-json "$out/whole_run.json" --export-markdown "$out/whole_run.md" \
  -n pellmorvane "'$bin' > /dev/null" \
  -n cat "cat \$(cat '$list') > /dev/null" \
  -n "grep Secure:" "grep -F -c Secure: \$(cat '$list') > '$out/grep-secure.txt'" \
  -n "grep connected," "grep -F -c connected, \$(cat '$list') > '$out/grep-connected.txt'" \
  -n "rg -j1" "rg -j1 -c -F -e Secure: -e connected, \$(cat '$list') > '$out/rg.txt'" \
  -n "grep+awk+sort" "bash '$out/pipeline.sh'"

# Peak RSS of a whole run, the largest of a few runs, at both corpus sizes.
peak_rss() {
  local dir="$1" max=0 kb
  for _ in $(seq "$rss_runs"); do
    kb=$(cd "$dir/logs" && /usr/bin/time -v "$bin" 2>&1 >/dev/null | awk '/Maximum resident set size/ { print $NF }')
    [ "$kb" -gt "$max" ] && max=$kb
  done
  echo "$max"
}
rss_small=$(peak_rss "$small")
rss_big=$(peak_rss "$corpus")
small_bytes=$(cat "$small"/logs/* | wc -c)

# The sweep of a directory without logs: 1,116 names tried, none found.
cd "$empty/logs"
hyperfine -N --warmup 5 --runs 100 --export-json "$out/empty_sweep.json" -n "empty sweep" "$bin"

python3 - "$out" "$bytes" "$nfiles" "$rss_small" "$rss_big" "$small_bytes" <<'EOF'
import json, os, sys
out, nbytes, nfiles, rss_small, rss_big, small_bytes = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6])
res = {r["command"]: r for r in json.load(open(os.path.join(out, "whole_run.json")))["results"]}
empty = json.load(open(os.path.join(out, "empty_sweep.json")))["results"][0]
pv = res["pellmorvane"]["median"]
lines = []
load = os.getloadavg()[0]
lines.append(f"{nfiles} logs, {nbytes / 2**30:.2f} GiB; nproc {len(os.sched_getaffinity(0))}; load average {load:.1f} at the end")
lines.append("")
lines.append("| command | median (s) | min (s) | max (s) | user (s) | system (s) | GB/s | pellmorvane / this |")
lines.append("|---|---|---|---|---|---|---|---|")
for name, r in res.items():
    m = r["median"]
    lines.append(f"| {name} | {m:.3f} | {r['min']:.3f} | {r['max']:.3f} | {r['user']:.3f} | {r['system']:.3f} "
                 f"| {nbytes / m / 1e9:.2f} | {pv / m:.2f}x |")
lines.append("")
lines.append(f"| peak RSS | {small_bytes / 2**20:.0f} MiB corpus | {nbytes / 2**20:.0f} MiB corpus |")
lines.append("|---|---|---|")
lines.append(f"| pellmorvane | {rss_small / 1024:.1f} MiB | {rss_big / 1024:.1f} MiB |")
lines.append("")
lines.append(f"empty-directory sweep: median {empty['median'] * 1000:.2f} ms (min {empty['min'] * 1000:.2f} ms, max {empty['max'] * 1000:.2f} ms)")
text = "\n".join(lines) + "\n"
open(os.path.join(out, "summary.md"), "w").write(text)
print()
print(text)
EOF

if [ "$drop" = 1 ]; then
  rm -rf "$corpus" "$small" "$empty"
fi
