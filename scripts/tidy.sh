#!/usr/bin/env bash
# Runs clang-tidy, with the .clang-tidy files of the tree, over every C++ source of the
# tree that the native build compiles: the module's layers, the platform layer, the
# samples, hoardex-leaks, the tests and the benchmarks. It uses the compile commands of
# a native Debug build of its own (build/tidy, benchmarks on), less the flags only GCC
# knows. Left out, as the native build does not compile them: the Windows-only files,
# the hosts outside the tree (tests/host_project, tests/msvc_host) and the fuzz targets.
# Any finding fails it (the checks are errors); a stage of scripts/test.sh.
# Usage: scripts/tidy.sh [jobs, default 6]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-6}
cmake -S . -B build/tidy -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKAVRO_BENCH=ON \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
sed -i 's/ -fno-gnu-unique//g' build/tidy/compile_commands.json
# The tree's own sources among the compiled ones (not GoogleTest's, not generated ones).
mapfile -t files < <(comm -12 <(git ls-files -- '*.cpp' | sort) \
  <(sed -nE 's|^ *"file": "'"$PWD"'/(.*)",?$|\1|p' build/tidy/compile_commands.json | sort -u))
printf '%s\n' "${files[@]}" | xargs -P "$jobs" -n 4 clang-tidy -p build/tidy --quiet
echo "checks: ${#files[@]}"
