#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, where missing:
# the compilers and test libraries, the ban store's SQLite and PostgreSQL
# client libraries and the PostgreSQL server its tests start, the HTML parser
# of the page tests, the headless browser and the Python of the ban list
# page's browser test, and the tools of the man-page and package tests
# (lintian among them); --all adds clang, its fuzzer runtime, clang-tidy and
# clang-format for CI.
set -euo pipefail
pkgs=(cmake ninja-build g++ libgtest-dev libbenchmark-dev pkg-config libgumbo-dev
      libsqlite3-dev libpq-dev postgresql chromium python3 groff-base dpkg-dev file
      lintian)
[ "${1:-}" = "--all" ] && pkgs+=(clang libclang-rt-14-dev clang-tidy clang-format)
need=()
for pkg in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || need+=("$pkg")
done
[ ${#need[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q "${need[@]}"
