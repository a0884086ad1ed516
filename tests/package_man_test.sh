#!/bin/sh
# Lints the man page: groff in its strictest warning mode and man's own
# rendering must both pass without a single message.
set -u
page=$1
if ! command -v groff >/dev/null 2>&1; then
  echo "SKIP: groff is not installed"
  exit 77
fi
out=$(groff -man -ww -z "$page" 2>&1)
if [ -n "$out" ]; then
  printf 'groff -man -ww -z %s:\n%s\n' "$page" "$out"
  exit 1
fi
if command -v man >/dev/null 2>&1; then
  for width in 80 60; do
    out=$(LC_ALL=C.UTF-8 MANWIDTH=$width man --warnings -l "$page" 2>&1 >/dev/null)
    if [ -n "$out" ]; then
      printf 'man --warnings -l %s (width %s):\n%s\n' "$page" "$width" "$out"
      exit 1
    fi
  done
fi
echo "man page lints clean: $page"
