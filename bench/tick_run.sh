#!/bin/bash
# The tick of a game server beside a run: pvtick (a 1 kHz timer loop) pinned to
# one core while pellmorvane sweeps the year corpus on that core and others,
# with the default priority and with "prioritaet normal", warm and cold, the
# two alternating, each run its own tick session; and pvtick alone.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="$root/build/bench/pellmorvane"
tick="$root/build/bench/bench/pvtick"
drop="$root/build/bench/bench/pvdrop"
corpus=/tmp/pv-corpus-1g
cores=2-5
tickcore=3
threads=4
runs=10
usage() {
  cat <<USAGE
usage: bench/tick_run.sh [options]
  -b BIN     pellmorvane binary (default $bin)
  -c DIR     the year corpus, as whole_run.sh makes it (default $corpus)
  -p CORES   cores of the run (default $cores)
  -k CORE    core of the tick loop, one of them (default $tickcore)
  -t N       PELLMORVANE_THREADS (default $threads, one a core)
  -r N       runs of each kind (default $runs)
USAGE
}
while getopts "b:c:p:k:t:r:h" o; do
  case $o in
    b) bin="$(realpath "$OPTARG")" ;;
    c) corpus="$OPTARG" ;;
    p) cores="$OPTARG" ;;
    k) tickcore="$OPTARG" ;;
    t) threads="$OPTARG" ;;
    r) runs="$OPTARG" ;;
    *) usage; exit 2 ;;
  esac
done
cfg="$corpus/pvconfig.txt"
cp "$cfg" "$cfg.tick-saved"
trap 'mv "$cfg.tick-saved" "$cfg"' EXIT
grep -v '^prioritaet' "$cfg.tick-saved" >"$cfg.default" || true
{ cat "$cfg.default"; echo "prioritaet normal"; } >"$cfg.normal"
cd "$corpus/logs"
out=$(mktemp -d)

# One tick session around one run: its pvtick line.
session() {
  local kind=$1 how=$2
  [ "$how" = none ] || cp "$cfg.$how" "$cfg"
  [ "$kind" = cold ] && ls | xargs "$drop"
  taskset -c "$tickcore" "$tick" >"$out/tick" &
  local pid=$!
  sleep 0.2
  if [ "$how" = none ]; then sleep 0.5; else
    PELLMORVANE_THREADS=$threads taskset -c "$cores" "$bin" >/dev/null 2>&1 || true
  fi
  sleep 0.05
  kill -INT $pid
  wait $pid || true
  echo "$kind $how $(cat "$out/tick")"
}

for ((i = 0; i < runs; i++)); do
  for kind in warm cold; do
    if ((i % 2)); then order="normal default"; else order="default normal"; fi
    for how in $order; do session $kind $how; done
  done
  session idle none
done | tee "$out/all"
echo
echo "worst delay (us) of each session: median (range), lost ticks in all sessions"
python3 - "$out/all" <<'PY'
import sys, statistics
rows = [l.split() for l in open(sys.argv[1])]
for key in ("warm default", "warm normal", "cold default", "cold normal", "idle none"):
    sel = [r for r in rows if " ".join(r[:2]) == key]
    if not sel:
        continue
    w = sorted(float(r[5]) for r in sel)
    print("%-13s %8.0f (%.0f to %.0f)  lost %d of %d ticks" % (key, statistics.median(w), w[0], w[-1],
          sum(int(r[-1]) for r in sel), sum(int(r[3]) for r in sel)))
PY
rm -rf "$out"
