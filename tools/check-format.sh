#!/usr/bin/env bash
# Checks that every C++ source under version control is laid out as
# .clang-format says; names each place that is not, and fails then.
set -euo pipefail
cd "$(dirname "$0")/.."

clang_format="${CLANG_FORMAT:-clang-format}"
mapfile -t files < <(git ls-files '*.cpp' '*.h')
"$clang_format" --dry-run --Werror "${files[@]}"
echo "clang-format: ${#files[@]} files laid out as .clang-format says"
