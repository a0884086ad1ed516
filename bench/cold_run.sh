#!/usr/bin/env bash
# Cold year: pellmorvane (and a second binary to compare, if given) against rg
# on all threads and against 8 and 15 parallel cat processes, the disk's floor,
# paired and alternating: each round runs every command once, every other round
# in the reverse order, and the corpus's pages are dropped (pvdrop) before
# every command, so that all of them meet the disk in the same minute. With -w
# the same rounds with the page cache warm.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="$root/build/bench/pellmorvane"
base=""
drop="$root/build/bench/bench/pvdrop"
corpus=/tmp/pv-corpus-1g
rounds=10
threads=""
warm=0
out="$root/build/bench-results/cold_run.json"
usage() {
  cat <<USAGE
usage: bench/cold_run.sh [options]
  -b BIN     pellmorvane binary (default $bin)
  -B BIN     a second pellmorvane binary run beside it, as "before" (default none)
  -c DIR     the year corpus, as whole_run.sh makes it (default $corpus)
  -r N       rounds (default $rounds)
  -t N       PELLMORVANE_THREADS for pellmorvane (default: the program's default)
  -w         page cache warm: no pages dropped (cat and rg are left out)
  -o FILE    JSON of every run (default $out)
Needs ripgrep (apt-get install ripgrep); build the bench preset first.
USAGE
}
while getopts "b:B:c:r:t:wo:h" o; do
  case $o in
    b) bin="$(realpath "$OPTARG")" ;;
    B) base="$(realpath "$OPTARG")" ;;
    c) corpus="$OPTARG" ;;
    r) rounds="$OPTARG" ;;
    t) threads="$OPTARG" ;;
    w) warm=1 ;;
    o) out="$OPTARG" ;;
    h) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done
[ -x "$bin" ] && [ -x "$drop" ] || { echo "build the bench preset first" >&2; exit 2; }
[ "$warm" = 1 ] || command -v rg >/dev/null || { echo "needs rg: apt-get install ripgrep" >&2; exit 2; }
[ -d "$corpus/logs" ] || { echo "no corpus at $corpus: run bench/whole_run.sh once, or pvgen" >&2; exit 2; }
mkdir -p "$(dirname "$out")"
export LC_ALL=C
python3 - "$bin" "$base" "$drop" "$corpus/logs" "$rounds" "$threads" "$warm" "$out" <<'EOF'
import json, os, statistics, subprocess, sys, time
binary, base, drop, logs, rounds, threads, warm, out = sys.argv[1:]
rounds, warm = int(rounds), warm == "1"
names = sorted(n for n in os.listdir(logs) if n.endswith(".log"))
env = dict(os.environ)
if threads:
    env["PELLMORVANE_THREADS"] = threads
def parts(k):  # the sweep's order cut into k runs of names, one for each cat
    n = -(-len(names) // k)
    return [names[i:i + n] for i in range(0, len(names), n)]
cmds = [("pellmorvane", [[binary]])]
if base:
    cmds.append(("before", [[base]]))
if not warm:
    cmds.append(("rg", [["rg", "-c", "-F", "-e", "Secure:", "-e", "connected,"] + names]))
    cmds.append(("cat x8", [["cat"] + p for p in parts(8)]))
    cmds.append(("cat x15", [["cat"] + p for p in parts(15)]))
times = {n: [] for n, _ in cmds}
for r in range(rounds):
    for name, procs in (cmds if r % 2 == 0 else cmds[::-1]):
        if not warm:
            subprocess.run([drop] + names, cwd=logs, check=True)
        t = time.perf_counter()
        # rg's counts go to a file, since a tool may stop early when its output is /dev/null.
        sink = open(out + ".rg.txt", "w") if name == "rg" else subprocess.DEVNULL
        running = [subprocess.Popen(p, cwd=logs, env=env, stdout=sink) for p in procs]
        if any(p.wait() != 0 for p in running) and name != "rg":
            sys.exit(f"{name} failed")
        times[name].append(time.perf_counter() - t)
        if sink is not subprocess.DEVNULL:
            sink.close()
ref = "pellmorvane" if warm else "rg"
m = {n: statistics.median(v) for n, v in times.items()}
print(f"{'warm' if warm else 'cold'}, {rounds} rounds, median (fastest to slowest), s; ratio to {ref}: of medians (range)")
for n, v in times.items():
    lo = min(v) / max(times[ref])
    hi = max(v) / min(times[ref])
    print(f"{n:12s} {m[n]:.3f} ({min(v):.3f} to {max(v):.3f})  {m[n] / m[ref]:.2f} ({lo:.2f} to {hi:.2f})")
print(f"per round, against {ref} of the same round: median (fastest to slowest round)")
for n, v in times.items():
    if n == ref:
        continue
    q = sorted(a / b for a, b in zip(v, times[ref]))
    print(f"{n:12s} {statistics.median(q):.2f} ({q[0]:.2f} to {q[-1]:.2f})")
json.dump(times, open(out, "w"), indent=1)
EOF
