#!/usr/bin/env bash
# Prints which library each layer, module and sample links, and each layer of
# hoardex-leaks (tools/leaks/CMakeLists.txt), one "target -> library" a line, from
# CMake's own dependency graph of a configured build.
# Usage: scripts/layer-graph.sh [configure preset, default linux]
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-linux}
graph=build/$preset/graph/targets.dot
cmake --preset "$preset" --graphviz="$graph" >/dev/null
# Node lines: "nodeN" [ label = "name", ... ]; edge lines: "nodeN" -> "nodeM" ...
awk -F'"' '
  $3 ~ /^ \[ label = $/ { name[$2] = $4 }
  $3 == " -> " {
    from = name[$2]; to = name[$4]
    if (from ~ /^(kavro_|hoardex$|hoardex_leaks|quorvel_|demo_host$)/) print from " -> " to
  }' "$graph" | sort -u
