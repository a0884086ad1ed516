#!/usr/bin/env bash
# Installs, with apt-get, the Debian packages that are missing of one of
# three sets, and says nothing when all are there:
#   --build  what building the program needs: CMake, Ninja, g++, pkg-config
#            and the ban store's SQLite and PostgreSQL client libraries;
#   (none)   that, and what the tests, benchmarks and the package need:
#            GoogleTest and Google Benchmark, the PostgreSQL server the store
#            tests start, the HTML parser of the page tests, the headless
#            browser and the Python of the ban list page's browser test, and
#            the tools of the man-page and package tests (lintian among them);
#   --all    that, and clang, its fuzzer runtime, clang-tidy and clang-format
#            for CI.
# --list prints the set's packages, one a line, and installs nothing
# (tools/check-build-deps.sh compares what a build used with --build's set).
# Runs apt-get through sudo unless it runs as root.
set -euo pipefail
build=(cmake ninja-build g++ pkg-config libsqlite3-dev libpq-dev)
tests=(libgtest-dev libbenchmark-dev libgumbo-dev postgresql chromium python3 jq groff-base
       dpkg-dev file lintian)
ci=(clang libclang-rt-14-dev clang-tidy clang-format)

set_name=default
list=no
for arg in "$@"; do
  case $arg in
    --build | --all) set_name=${arg#--} ;;
    --list) list=yes ;;
    *)
      echo "usage: tools/install-deps.sh [--build | --all] [--list]" >&2
      exit 2
      ;;
  esac
done
pkgs=("${build[@]}")
[ "$set_name" = build ] || pkgs+=("${tests[@]}")
[ "$set_name" != all ] || pkgs+=("${ci[@]}")

if [ "$list" = yes ]; then
  printf '%s\n' "${pkgs[@]}"
  exit 0
fi

need=()
for pkg in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || need+=("$pkg")
done
[ ${#need[@]} -eq 0 ] && exit 0
# sudo would drop DEBIAN_FRONTEND from the environment; env sets it behind it.
apt=(env DEBIAN_FRONTEND=noninteractive apt-get)
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || {
    echo "install-deps.sh: not root and no sudo; as root run: apt-get install ${need[*]}" >&2
    exit 1
  }
  apt=(sudo "${apt[@]}")
fi
echo "install-deps.sh: installing ${need[*]}"
"${apt[@]}" update -q
"${apt[@]}" install -y -q "${need[@]}"
