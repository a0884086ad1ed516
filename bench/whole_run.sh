#!/usr/bin/env bash
# Whole-run benchmark: pellmorvane over a generated year of day logs, warm and cold,
# against cat, grep, ripgrep and a grep+awk+sort pipeline; pellmorvane against ripgrep
# at equal thread counts, paired and alternating; thread counts; peak RSS, also of
# large logs of one repeated violation; empty sweep.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"

bin="$root/build/bench/pellmorvane"
pvgen="$root/build/bench/bench/pvgen"
pvdrop="$root/build/bench/bench/pvdrop"
pvbench="$root/build/bench/bench/pvbench"
corpus=/tmp/pv-corpus-1g
small=/tmp/pv-corpus-100m
hostile=/tmp/pv-corpus-cheaters
repeat=/tmp/pv-corpus-repeat
empty=/tmp/pv-corpus-empty
out="$root/build/bench-results"
runs=10
cold_runs=5
rss_runs=3
thread_counts="1,2,4,6,7,8,12,15"
paired_counts="1,4,8,15"
paired_rounds=20
bench_core=$(($(nproc) - 1))
# A year of logs: 365 days, 20 logs a day, 147,000 bytes each, about 1.0 GiB in
# 7,300 files; the small corpus has the same logs for 36 days, about 100 MiB.
big_args="--days 365 --logs-per-day 20 --log-size 147000 --seed 1"
small_args="--days 36 --logs-per-day 20 --log-size 147000 --seed 1"
# The hostile corpus: the small corpus's shape, a violation every fourth line.
hostile_args="--mode cheaters --days 36 --logs-per-day 20 --log-size 147000 --seed 1"
# Large logs of one cheater's violation repeated: 40 logs of 64 MiB, 2.5 GiB.
repeat_args="--mode cheaters --cheaters 1 --cheat-rate 1000 --days 2 --logs-per-day 20 --log-size 64M --seed 1"

usage() {
  cat <<EOF
usage: bench/whole_run.sh [options]
  -b BIN     pellmorvane binary (default $bin)
  -g PVGEN   corpus generator (default $pvgen)
  -c DIR     the 1 GiB corpus, made or reused (default $corpus)
  -s DIR     the 100 MiB corpus for the RSS comparison (default $small)
  -o DIR     results: JSON, markdown and tool outputs (default $out)
  -r N       hyperfine runs per command, page cache warm (default $runs)
  -k N       hyperfine runs per command, pages dropped before each (default $cold_runs)
  -t LIST    thread counts to compare, comma-separated (default $thread_counts)
  -p LIST    thread counts of the paired runs against rg -jN (default $paired_counts)
  -q N       rounds of the paired runs, each command once a round (default $paired_rounds)
  -C CORE    the core pvbench is pinned to (default $bench_core, the last)
  -a ARGS    pvgen arguments of the 1 GiB corpus (default "$big_args")
  -d         delete the corpora at the end (they are kept for reuse otherwise)
Build first: cmake --preset bench && cmake --build --preset bench
EOF
}

drop=0
while getopts "b:g:c:s:o:r:k:t:p:q:C:a:dh" opt; do
  case "$opt" in
    b) bin="$(realpath "$OPTARG")" ;;
    g) pvgen="$(realpath "$OPTARG")" ;;
    c) corpus="$OPTARG" ;;
    s) small="$OPTARG" ;;
    o) out="$OPTARG" ;;
    r) runs="$OPTARG" ;;
    k) cold_runs="$OPTARG" ;;
    t) thread_counts="$OPTARG" ;;
    p) paired_counts="$OPTARG" ;;
    q) paired_rounds="$OPTARG" ;;
    C) bench_core="$OPTARG" ;;
    a) big_args="$OPTARG" ;;
    d) drop=1 ;;
    h) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done

for f in "$bin" "$pvgen" "$pvdrop" "$pvbench"; do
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
corpus_for "$hostile" "$hostile_args"
corpus_for "$repeat" "$repeat_args"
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
rg_words="-c -F -e Secure: -e connected,"
hyperfine --warmup 2 --runs "$runs" \
  --export-json "$out/whole_run.json" --export-markdown "$out/whole_run.md" \
  -n pellmorvane "'$bin' > /dev/null" \
  -n "pellmorvane, 1 thread" "PELLMORVANE_THREADS=1 '$bin' > /dev/null" \
  -n rg "rg $rg_words \$(cat '$list') > '$out/rg.txt'" \
  -n "rg -j1" "rg -j1 $rg_words \$(cat '$list') > '$out/rg-j1.txt'" \
  -n cat "cat \$(cat '$list') > /dev/null" \
  -n "grep Secure:" "grep -F -c Secure: \$(cat '$list') > '$out/grep-secure.txt'" \
  -n "grep connected," "grep -F -c connected, \$(cat '$list') > '$out/grep-connected.txt'" \
  -n "grep+awk+sort" "bash '$out/pipeline.sh'"

# Pellmorvane against rg at equal thread counts, warm: each round runs every
# command once, in alternating order, so both of a pair see the same minute.
python3 - "$out/paired.json" "$paired_rounds" "$bin" "$list" "$paired_counts" <<'EOF'
import json, os, subprocess, sys, time
out, rounds, binary, files, counts = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
names = open(files).read().split()
cmds = []
for n in counts.split(","):
    cmds.append((f"pellmorvane {n}", [binary], {"PELLMORVANE_THREADS": n}))
    cmds.append((f"rg -j{n}", ["rg", f"-j{n}", "-c", "-F", "-e", "Secure:", "-e", "connected,"] + names, {}))
def run(argv, env):
    e = dict(os.environ, **env)
    t = time.perf_counter()
    subprocess.run(argv, env=e, stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - t
for _, argv, env in cmds + cmds:  # warm-up
    run(argv, env)
times = {name: [] for name, _, _ in cmds}
for r in range(rounds):
    for name, argv, env in (cmds if r % 2 == 0 else cmds[::-1]):
        times[name].append(run(argv, env))
json.dump(times, open(out, "w"))
EOF

# Thread counts, warm: which default serves best.
hyperfine --warmup 2 --runs "$runs" --export-json "$out/threads_warm.json" \
  --parameter-list t "$thread_counts" -n "pellmorvane, {t} threads" \
  "PELLMORVANE_THREADS={t} '$bin' > /dev/null"

# Cold: the corpus's own pages are dropped before every run, as after a day
# of game-server traffic; pvdrop needs no privileges.
drop="'$pvdrop' \$(cat '$list')"
hyperfine --runs "$cold_runs" --prepare "$drop" \
  --export-json "$out/whole_run_cold.json" --export-markdown "$out/whole_run_cold.md" \
  -n pellmorvane "'$bin' > /dev/null" \
  -n "pellmorvane, 1 thread" "PELLMORVANE_THREADS=1 '$bin' > /dev/null" \
  -n rg "rg $rg_words \$(cat '$list') > '$out/rg-cold.txt'" \
  -n "rg -j1" "rg -j1 $rg_words \$(cat '$list') > '$out/rg-j1-cold.txt'" \
  -n cat "cat \$(cat '$list') > /dev/null"
# Pellmorvane against rg cold, paired as the warm runs are: each round drops
# the pages before each command and runs both, in alternating order, so both
# meet the disk in the same minute (its pace moves from minute to minute).
python3 - "$out/cold_paired.json" "$((2 * cold_runs))" "$bin" "$list" "$pvdrop" <<'EOF'
import json, subprocess, sys, time
out, rounds, binary, files, pvdrop = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
names = open(files).read().split()
cmds = [("pellmorvane", [binary]),
        ("rg", ["rg", "-c", "-F", "-e", "Secure:", "-e", "connected,"] + names)]
def run(argv):
    subprocess.run([pvdrop] + names, check=True)
    t = time.perf_counter()
    subprocess.run(argv, stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - t
times = {name: [] for name, _ in cmds}
for r in range(rounds):
    for name, argv in (cmds if r % 2 == 0 else cmds[::-1]):
        times[name].append(run(argv))
json.dump(times, open(out, "w"))
EOF
hyperfine --runs "$cold_runs" --prepare "$drop" --export-json "$out/threads_cold.json" \
  --parameter-list t "$thread_counts" -n "pellmorvane, {t} threads" \
  "PELLMORVANE_THREADS={t} '$bin' > /dev/null"

# The hostile corpus against the realistic one of the same shape, warm: the
# whole run's time per byte.
(cd "$hostile/logs" && cat ./* > /dev/null)
(cd "$small/logs" && cat ./* > /dev/null)
hyperfine --warmup 2 --runs "$runs" --export-json "$out/hostile.json" \
  -n "realistic" "cd '$small/logs' && '$bin' > /dev/null" \
  -n "cheaters" "cd '$hostile/logs' && '$bin' > /dev/null" \
  -n "realistic, 1 thread" "cd '$small/logs' && PELLMORVANE_THREADS=1 '$bin' > /dev/null" \
  -n "cheaters, 1 thread" "cd '$hostile/logs' && PELLMORVANE_THREADS=1 '$bin' > /dev/null"
# And the scanner alone, from memory, on one thread.
taskset -c "$bench_core" "$pvbench" --benchmark_filter='realistic/64M$|cheaters/64M' --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_format=json > "$out/pvbench_hostile.json"

# Peak RSS of a whole run, the largest of a few runs, at both corpus sizes;
# with the default threads (logs read) and with one (logs mapped).
peak_rss() {
  local dir="$1" max=0 kb
  shift
  for _ in $(seq "$rss_runs"); do
    kb=$(cd "$dir/logs" && env "$@" /usr/bin/time -v "$bin" 2>&1 >/dev/null | awk '/Maximum resident set size/ { print $NF }')
    [ "$kb" -gt "$max" ] && max=$kb
  done
  echo "$max"
}
rss_small=$(peak_rss "$small")
rss_big=$(peak_rss "$corpus")
rss1_small=$(peak_rss "$small" PELLMORVANE_THREADS=1)
rss1_big=$(peak_rss "$corpus" PELLMORVANE_THREADS=1)
(cd "$repeat/logs" && cat ./* > /dev/null)
rss_repeat1=$(peak_rss "$repeat" PELLMORVANE_THREADS=1)
rss_repeat8=$(peak_rss "$repeat" PELLMORVANE_THREADS=8)
small_bytes=$(cat "$small"/logs/* | wc -c)
hostile_bytes=$(cat "$hostile"/logs/* | wc -c)

# The sweep of a directory without logs: 1,116 names tried, none found.
cd "$empty/logs"
hyperfine -N --warmup 5 --runs 100 --export-json "$out/empty_sweep.json" -n "empty sweep" "$bin"

python3 - "$out" "$bytes" "$nfiles" "$rss_small" "$rss_big" "$rss1_small" "$rss1_big" "$small_bytes" "$hostile_bytes" "$rss_repeat1" "$rss_repeat8" <<'EOF'
import json, os, statistics, sys
out = sys.argv[1]
nbytes, nfiles, rss_small, rss_big, rss1_small, rss1_big, small_bytes, hostile_bytes, rss_repeat1, rss_repeat8 = map(int, sys.argv[2:])
paired = json.load(open(os.path.join(out, "paired.json")))

def results(name):
    return {r["command"]: r for r in json.load(open(os.path.join(out, name)))["results"]}

def spread(r):
    t = r["times"]
    return f"{r['median']:.3f} ({min(t):.3f} to {max(t):.3f})"

warm, cold = results("whole_run.json"), results("whole_run_cold.json")
tw, tc = results("threads_warm.json"), results("threads_cold.json")
hostile = results("hostile.json")
empty = json.load(open(os.path.join(out, "empty_sweep.json")))["results"][0]
bench = {b["run_name"].split("/")[1]: b for b in json.load(open(os.path.join(out, "pvbench_hostile.json")))["benchmarks"]
         if b.get("aggregate_name") == "median"}

lines = []
load = os.getloadavg()[0]
lines.append(f"{nfiles} logs, {nbytes / 2**30:.2f} GiB; nproc {len(os.sched_getaffinity(0))}; load average {load:.1f} at the end")
lines.append("")
for title, res in (("page cache warm", warm), ("pages dropped before each run", cold)):
    pv = res["pellmorvane"]["median"]
    lines.append(f"### Whole run, {title}: median (min to max), seconds")
    lines.append("")
    lines.append("| command | median (min to max) | user | system | GB/s | pellmorvane / this |")
    lines.append("|---|---|---|---|---|---|")
    for name, r in res.items():
        m = r["median"]
        lines.append(f"| {name} | {spread(r)} | {r['user']:.3f} | {r['system']:.3f} | {nbytes / m / 1e9:.2f} | {pv / m:.2f}x |")
    lines.append("")
lines.append("### Thread counts: median (min to max), seconds")
lines.append("")
lines.append("| threads | warm | cold |")
lines.append("|---|---|---|")
for name, r in tw.items():
    lines.append(f"| {name.split(',')[1].strip()} | {spread(r)} | {spread(tc[name]) if name in tc else ''} |")
lines.append("")

def ratio(a, b):
    return a["median"] / b["median"]
def ratio_spread(a, b):
    # The ratio of the medians, and the widest ratio the runs' ranges allow.
    return f"{ratio(a, b):.2f} ({min(a['times']) / max(b['times']):.2f} to {max(a['times']) / min(b['times']):.2f})"
def per_byte(h, r):
    return (h["median"] / hostile_bytes) / (r["median"] / small_bytes)

lines.append("### Against rg at equal thread counts, warm, paired and alternating: median (min to max), seconds")
lines.append("")
lines.append("| threads | pellmorvane | rg -jN | pellmorvane / rg: median (range) |")
lines.append("|---|---|---|---|")
def pspread(t):
    return f"{statistics.median(t):.3f} ({min(t):.3f} to {max(t):.3f})"
def pratio(a, b):
    return statistics.median(a) / statistics.median(b), min(a) / max(b), max(a) / min(b)
counts = [k.split()[1] for k in paired if k.startswith("pellmorvane")]
for n in counts:
    a, b = paired[f"pellmorvane {n}"], paired[f"rg -j{n}"]
    m, lo, hi = pratio(a, b)
    lines.append(f"| {n} | {pspread(a)} | {pspread(b)} | {m:.2f} ({lo:.2f} to {hi:.2f}) |")
lines.append("")

lines.append("### Against the targets")
lines.append("")
lines.append("| case | target | measured: ratio of medians (range) | met |")
lines.append("|---|---|---|---|")
def row(case, target, text, value):
    lines.append(f"| {case} | <= {target} | {text} | {'yes' if value <= target else 'no'} |")
for n in counts:
    a, b = paired[f"pellmorvane {n}"], paired[f"rg -j{n}"]
    m, lo, hi = pratio(a, b)
    row(f"warm year, {n} thread{'s' if n != '1' else ''} / `rg -j{n}`", 0.6 if n == "1" else 0.8,
        f"{m:.2f} ({lo:.2f} to {hi:.2f})", m)
top = paired[f"pellmorvane {counts[-1]}"]
spread_top = statistics.median(top) / min(top)
row(f"warm year, {counts[-1]} threads: median / best run", 1.3, f"{spread_top:.2f}", spread_top)
cp = json.load(open(os.path.join(out, "cold_paired.json")))
m, lo, hi = pratio(cp["pellmorvane"], cp["rg"])
row("cold year, default threads / `rg` all threads, paired and alternating", 0.9,
    f"{m:.2f} ({lo:.2f} to {hi:.2f}): {pspread(cp['pellmorvane'])} against {pspread(cp['rg'])}", m)
row("the same, hyperfine batches one command after the other", 0.9,
    ratio_spread(cold["pellmorvane"], cold["rg"]), ratio(cold["pellmorvane"], cold["rg"]))
pb = bench["realistic"]["bytes_per_second"] / bench["cheaters"]["bytes_per_second"]
row("cheaters per byte / realistic, scanner from memory, one pinned thread (pvbench, 64 MiB)", 2.0, f"{pb:.2f}", pb)
wh = per_byte(hostile["cheaters"], hostile["realistic"])
row("cheaters per byte / realistic, whole run (100 MiB corpora)", 2.0, f"{wh:.2f}", wh)
w1 = per_byte(hostile["cheaters, 1 thread"], hostile["realistic, 1 thread"])
row("the same, one thread", 2.0, f"{w1:.2f}", w1)
row("peak RSS, 40 logs of 64 MiB of one repeated violation, 8 threads (MB)", 600, f"{rss_repeat8 * 1024 / 1e6:.0f}", rss_repeat8 * 1024 / 1e6)
lines.append("")
lines.append(f"| peak RSS | {small_bytes / 2**20:.0f} MiB corpus | {nbytes / 2**20:.0f} MiB corpus |")
lines.append("|---|---|---|")
lines.append(f"| pellmorvane | {rss_small / 1024:.1f} MiB | {rss_big / 1024:.1f} MiB |")
lines.append(f"| pellmorvane, 1 thread | {rss1_small / 1024:.1f} MiB | {rss1_big / 1024:.1f} MiB |")
lines.append("")
lines.append(f"peak RSS, 40 logs of 64 MiB of one repeated violation: {rss_repeat1 * 1024 / 1e6:.0f} MB at 1 thread, {rss_repeat8 * 1024 / 1e6:.0f} MB at 8")
lines.append("")
lines.append(f"empty-directory sweep: median {empty['median'] * 1000:.2f} ms (min {empty['min'] * 1000:.2f} ms, max {empty['max'] * 1000:.2f} ms)")
text = "\n".join(lines) + "\n"
open(os.path.join(out, "summary.md"), "w").write(text)
print()
print(text)
EOF

if [ "$drop" = 1 ]; then
  rm -rf "$corpus" "$small" "$hostile" "$repeat" "$empty"
fi
