#!/usr/bin/env bash
# Builds the fuzz targets (preset "fuzz") and runs each one for a bounded time
# on a working copy of its seed corpus; any crash or broken invariant fails.
#   fuzz/run.sh [seconds per target] [target...]
#   PV_FUZZ_JOBS=n runs n jobs per target in parallel (default 1).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-30}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(config args scanner reports import rcon live zustand)
jobs="${PV_FUZZ_JOBS:-1}"

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${targets[@]/#/fuzz_}"

root="$PWD"
status=0
for t in "${targets[@]}"; do
  # One directory per target: its growing corpus, its findings, and the logs
  # that libFuzzer's jobs write to the current directory.
  work="$root/build/fuzz/work/$t"
  mkdir -p "$work/corpus" "$work/artifacts"
  rm -f "$work"/fuzz-*.log
  cp -n fuzz/corpus/"$t"/* "$work/corpus/"
  echo "== fuzz_$t: $seconds s, $jobs job(s)"
  args=(-max_total_time="$seconds" -artifact_prefix="$work/artifacts/" -print_final_stats=1)
  [ "$jobs" -le 1 ] || args+=(-jobs="$jobs" -workers="$jobs")
  # The seeds are read as well, so each of them is checked on every run.
  if ! (cd "$work" && "$root/build/fuzz/fuzz/fuzz_$t" "${args[@]}" corpus "$root/fuzz/corpus/$t") \
      >"$work/run.log" 2>&1; then
    echo "fuzz_$t FAILED; see $work"
    tail -n 30 "$work/run.log"
    status=1
  fi
  if ls "$work"/artifacts/* >/dev/null 2>&1; then
    echo "fuzz_$t: findings in $work/artifacts"
    status=1
  fi
  # Executions over all jobs, and the coverage reached.
  logs=("$work/run.log")
  [ "$jobs" -le 1 ] || logs=("$work"/fuzz-*.log)
  awk '/^stat::number_of_executed_units/ {n += $2} END {print "   executions: " n}' "${logs[@]}"
  grep -h -E '^#[0-9]+.*(DONE|pulse|NEW|REDUCE)' "${logs[@]}" | grep -o 'cov: [0-9]* ft: [0-9]*' |
    sort -t' ' -k2,2n | tail -n 1 | sed 's/^/   /'
done
exit "$status"
