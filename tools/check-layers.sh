#!/usr/bin/env bash
# Holds the README's folder order and the include lines together: a file of
# src/<folder>/ includes headers of its own folder and of the folders before
# it in the README's "Code layout" list only. src/main.cpp and src/check/ sit
# on top; run/run_state.cpp may reach the registry's lists to reset them.
set -euo pipefail
cd "$(dirname "$0")/.."
python3 - <<'PY'
import re, sys, pathlib
readme = pathlib.Path("README.md").read_text()
layout = readme[readme.index("## Code layout"):]
order = []
for m in re.finditer(r"^- `src/([a-z]+)/`", layout, re.M):
    if m.group(1) not in order:
        order.append(m.group(1))
rank = {d: i for i, d in enumerate(order)}
allowed_up = {("src/run/run_state.cpp", "registry")}
bad = []
for f in sorted(pathlib.Path("src").rglob("*")):
    if f.suffix not in (".h", ".cpp") or f.parent == pathlib.Path("src"):
        continue
    folder = f.parts[1]
    if folder == "check":
        continue
    if folder not in rank:
        bad.append(f"{f}: folder src/{folder}/ is not in the README's code layout")
        continue
    for n, line in enumerate(f.read_text().splitlines(), 1):
        m = re.match(r'#include "([a-z]+)/', line)
        if not m:
            continue
        to = m.group(1)
        if (str(f), to) in allowed_up:
            continue
        if to not in rank or rank[to] > rank[folder]:
            bad.append(f"{f}:{n}: includes {to}/, a layer above src/{folder}/")
for b in bad:
    print(b)
if bad:
    sys.exit(1)
print(f"layers: {' < '.join(order)}; every include goes down or stays")
PY
