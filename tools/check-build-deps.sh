#!/usr/bin/env bash
# Checks that every file a build tree used from the system comes from a Debian
# package that README.md's first command installs: tools/install-deps.sh
# --build's packages or what they depend on, as installed here.
#
# The files: the compiler, cmake, ninja, pkg-config and binutils that CMake
# found; the ban store's SQLite and PostgreSQL headers (as the compiler finds
# them with the include directories CMake found), libraries and pkg-config
# files; and, once the tree is built, every system header its objects
# included (ninja's dependency log) and every library its programs link.
#
# Usage: tools/check-build-deps.sh <build dir>  (a tree of the example
# preset; one with the tests, benchmarks or fuzz targets is refused, as
# they need more than the program does)
set -euo pipefail
tools=$(cd "$(dirname "$0")" && pwd)
me=check-build-deps.sh
[ $# -eq 1 ] || { echo "usage: tools/check-build-deps.sh <build dir>" >&2; exit 2; }
build=$(cd "$1" && pwd)
cache=$build/CMakeCache.txt
[ -f "$cache" ] || { echo "$me: no CMakeCache.txt in $build; configure it first" >&2; exit 2; }

# A cache entry's value, or nothing.
entry() { sed -n "s/^$1:[A-Z]*=//p" "$cache" | head -n1; }
src=$(entry CMAKE_HOME_DIRECTORY)
for option in PV_TESTS PV_BENCH PV_FUZZ; do
  case $(entry "$option") in
    ON | on | TRUE | true | 1)
      echo "$me: $build is built with $option, which needs more than the program's" \
        "build; give it a tree of the example preset" >&2
      exit 2
      ;;
  esac
done

used=()
for var in CMAKE_CXX_COMPILER CMAKE_COMMAND CMAKE_MAKE_PROGRAM PKG_CONFIG_EXECUTABLE \
  CMAKE_AR CMAKE_RANLIB CMAKE_LINKER CMAKE_STRIP; do
  value=$(entry "$var")
  [ -n "$value" ] || { echo "$me: CMake found no $var in $cache" >&2; exit 1; }
  used+=("$value")
done
cxx=$(entry CMAKE_CXX_COMPILER)

# The store's libraries, by the pkg-config modules CMakeLists.txt checks for.
include_flags=()
for prefix in PVSQLITE PVPQ; do
  [ "$(entry "${prefix}_FOUND")" = 1 ] || { echo "$me: CMake did not find $prefix" >&2; exit 1; }
  IFS=';' read -r -a dirs <<<"$(entry "${prefix}_INCLUDE_DIRS")"
  for dir in "${dirs[@]}"; do include_flags+=("-I$dir"); done
  IFS=';' read -r -a libdirs <<<"$(entry "${prefix}_LIBRARY_DIRS")"
  IFS=';' read -r -a libs <<<"$(entry "${prefix}_LIBRARIES")"
  for lib in "${libs[@]}"; do
    found=""
    for dir in "${libdirs[@]}"; do
      [ -e "$dir/lib$lib.so" ] && { found=$dir/lib$lib.so; break; }
    done
    [ -n "$found" ] || { echo "$me: no lib$lib.so in ${libdirs[*]}" >&2; exit 1; }
    used+=("$found")
  done
  module=$(entry "${prefix}_MODULE_NAME")
  used+=("$(pkg-config --variable=pcfiledir "$module")/$module.pc")
done
# The headers src/store includes, and every header they include in turn.
headers=$(printf '#include <sqlite3.h>\n#include <libpq-fe.h>\n' |
  "$cxx" -std=c++20 "${include_flags[@]}" -M -x c++ - | sed 's/^[^:]*://; s/\\$//')
for header in $headers; do used+=("$header"); done

# What the built objects included and the programs link, outside this source
# tree and the build tree.
if [ -f "$build/.ninja_deps" ]; then
  while read -r dep; do
    case $dep in
      /*) ;;
      *) dep=$build/$dep ;;
    esac
    used+=("$dep")
  done < <(ninja -C "$build" -t deps | sed -n 's/^    //p')
fi
read -r -a tokens <<<"$(sed -n 's/^ *LINK_LIBRARIES = //p' "$build/build.ninja" | tr '\n' ' ')"
for token in "${tokens[@]}"; do
  case $token in
    -l*)
      lib=lib${token#-l}
      path=$("$cxx" -print-file-name="$lib.so")
      [ "$path" != "$lib.so" ] || path=$("$cxx" -print-file-name="$lib.a")
      [ "$path" != "$lib.a" ] || { echo "$me: $cxx finds no $lib to link" >&2; exit 1; }
      used+=("$path")
      ;;
    /*) used+=("$token") ;;
  esac
done

# The Debian package that holds a path: as written, with . and .. taken out,
# then with the symbolic links resolved (an alternative such as /usr/bin/c++),
# then under the other name merged /usr gives it (/lib and /usr/lib).
owner() {
  local p candidates=()
  candidates+=("$(realpath -s -m "$1")" "$(realpath -m "$1")")
  for p in "${candidates[@]:0:2}"; do
    case $p in
      /usr/*) candidates+=("${p#/usr}") ;;
      *) candidates+=("/usr$p") ;;
    esac
  done
  for p in "${candidates[@]}"; do
    dpkg-query -S "$p" 2>/dev/null | grep -v '^diversion by ' | sed -n 's/: .*//p' |
      tr ',' '\n' | sed 's/^ *//; s/:.*//' | grep . && return 0
  done
  return 1
}

# The packages of the build list and, among those installed, all they depend
# on (Depends and Pre-Depends, every installed alternative, and the installed
# packages that provide a virtual one).
mapfile -t roots < <(bash "$tools/install-deps.sh" --build --list)
mapfile -t allowed < <(
  dpkg-query -W -f='${db:Status-Abbrev}|${Package}|${Provides}|${Depends}, ${Pre-Depends}\n' |
    awk -F'|' -v roots="${roots[*]}" '
      function names(list, out,   n, i, parts, name) {
        n = split(list, parts, /[,|]/)
        for (i = 1; i <= n; i++) {
          name = parts[i]
          sub(/\(.*/, "", name); gsub(/[ \t]/, "", name); sub(/:.*/, "", name)
          if (name != "") out[name] = 1
        }
      }
      $1 ~ /^ii/ {
        installed[$2] = 1
        deps[$2] = deps[$2] ", " $4
        split("", p); names($3, p)
        for (v in p) providers[v] = providers[v] " " $2
      }
      END {
        n = split(roots, queue, " ")
        for (i = 1; i <= n; i++) seen[queue[i]] = 1
        for (i = 1; i <= n; i++) {
          pkg = queue[i]
          if (!(pkg in installed)) {
            m = split(providers[pkg], prov, " ")
            for (j = 1; j <= m; j++)
              if (!(prov[j] in seen)) { seen[prov[j]] = 1; queue[++n] = prov[j] }
            continue
          }
          split("", d); names(deps[pkg], d)
          for (dep in d)
            if (!(dep in seen)) { seen[dep] = 1; queue[++n] = dep }
        }
        for (pkg in seen) print pkg
      }')
declare -A ok
for pkg in "${allowed[@]}"; do ok[$pkg]=1; done

# The paths lexically clean, each once, outside this source tree and the build
# tree; one dpkg-query call for them all, and owner() for the ones it misses.
declare -A owners packages
paths=()
while IFS= read -r path; do
  case $path/ in
    "$src"/* | "$build"/*) ;;
    *) paths+=("$path") ;;
  esac
done < <(printf '%s\n' "${used[@]}" | sort -u | xargs -d '\n' realpath -s -m | sort -u)
while IFS= read -r line; do
  list=${line%%: *}
  list=${list//,/ }
  owners[${line#*: }]=$(for pkg in $list; do echo "${pkg%%:*}"; done)
done < <(dpkg-query -S "${paths[@]}" 2>/dev/null | grep -v '^diversion by ')

# One line per package the first command lacks, and one per file of no package.
declare -A missing count
failed=0
for path in "${paths[@]}"; do
  pkgs=${owners[$path]:-}
  if [ -z "$pkgs" ] && ! pkgs=$(owner "$path"); then
    echo "$me: $path, which the build used, belongs to no Debian package," \
      "so README.md's first command cannot install it" >&2
    failed=1
    continue
  fi
  hit=""
  for pkg in $pkgs; do [ -z "${ok[$pkg]:-}" ] || hit=$pkg; done
  if [ -n "$hit" ]; then
    packages[$hit]=1
    continue
  fi
  pkgs=${pkgs//$'\n'/ }
  [ -n "${missing[$pkgs]:-}" ] || missing[$pkgs]=$path
  count[$pkgs]=$((${count[$pkgs]:-0} + 1))
done
for pkgs in "${!missing[@]}"; do
  echo "$me: ${count[$pkgs]} of the files the build used (${missing[$pkgs]}" \
    "first) come from $pkgs, which README.md's first command does not install" \
    "(neither tools/install-deps.sh --build's packages nor what they depend on):" \
    "add it to the build list in tools/install-deps.sh" >&2
  failed=1
done
[ "$failed" -eq 0 ] || exit 1
echo "$me: the ${#paths[@]} system files the build in $build used come from" \
  "$(printf '%s\n' "${!packages[@]}" | sort | tr '\n' ' ')(all installed by tools/install-deps.sh --build)"
