#!/usr/bin/env bash
# Runs clang-tidy with the repository's .clang-tidy over every C++ source under
# version control in src/, tests/, bench/ and fuzz/; fails on any finding.
#   tools/check-tidy.sh [build dir]
# The compile commands come from build/tidy, configured here (clang++, tests,
# benchmarks and fuzz targets on) without building anything. A build directory
# given as argument lends its own commands for the files it compiles, so those
# are checked exactly as that build compiles them.
set -euo pipefail
cd "$(dirname "$0")/.."

run_clang_tidy="${RUN_CLANG_TIDY:-run-clang-tidy}"
jobs="${PV_TIDY_JOBS:-$(nproc)}"

cmake -S . -B build/tidy -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DPV_TESTS=ON -DPV_BENCH=ON -DPV_FUZZ=ON >build/tidy.configure.log 2>&1 ||
  { cat build/tidy.configure.log; exit 1; }

db=build/tidy
if [ $# -gt 0 ]; then
  [ -f "$1/compile_commands.json" ] || { echo "no compile_commands.json in $1" >&2; exit 1; }
  db=build/tidy/merged
  mkdir -p "$db"
  python3 - "$1/compile_commands.json" build/tidy/compile_commands.json >"$db/compile_commands.json" <<'PY'
import json, sys
seen, out = set(), []
for path in sys.argv[1:]:
    for entry in json.load(open(path)):
        if entry["file"] not in seen:
            seen.add(entry["file"])
            out.append(entry)
json.dump(out, sys.stdout, indent=1)
PY
fi

mapfile -t files < <(git ls-files 'src/*.cpp' 'tests/*.cpp' 'bench/*.cpp' 'fuzz/*.cpp')
# run-clang-tidy takes regular expressions; anchor each path at the repository.
root="$(pwd)"
patterns=()
for f in "${files[@]}"; do patterns+=("^${root//./\\.}/${f//./\\.}\$"); done
"$run_clang_tidy" -p "$db" -j "$jobs" -quiet "${patterns[@]}"
echo "clang-tidy: ${#files[@]} files clean"
