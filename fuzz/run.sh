#!/usr/bin/env bash
# Builds the fuzz targets (preset "fuzz") and runs each one for a bounded time
# on a working copy of its seed corpus; any crash or broken invariant fails.
#   fuzz/run.sh [seconds per target]     (default 30; PV_FUZZ_JOBS parallel jobs, default 1)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-30}"
jobs="${PV_FUZZ_JOBS:-1}"
targets=(config args scanner reports)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${targets[@]/#/fuzz_}"

root="$PWD"
work="$root/build/fuzz/work"
mkdir -p "$work"
status=0
for t in "${targets[@]}"; do
  corpus="$work/corpus-$t"
  artifacts="$work/artifacts-$t"
  mkdir -p "$corpus" "$artifacts"
  cp -n fuzz/corpus/"$t"/* "$corpus"/
  echo "== fuzz_$t: $seconds s, $jobs job(s)"
  log="$work/fuzz_$t.log"
  args=(-max_total_time="$seconds" -artifact_prefix="$artifacts/" -print_final_stats=1)
  if [ "$jobs" -gt 1 ]; then
    args+=(-jobs="$jobs" -workers="$jobs")
  fi
  # The seeds are read as well, so each of them is checked on every run.
  # Run inside the work directory: with -jobs, libFuzzer writes its job logs
  # to the current directory.
  if ! (cd "$work" && "$root/build/fuzz/fuzz/fuzz_$t" "${args[@]}" "$corpus" "$root/fuzz/corpus/$t") \
      >"$log" 2>&1; then
    echo "fuzz_$t FAILED; see $log and $artifacts"
    tail -n 30 "$log"
    status=1
    continue
  fi
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)|DONE' "$log" | tail -n 3 || true
done
exit "$status"
