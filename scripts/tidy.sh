#!/usr/bin/env bash
# Runs clang-tidy, with the .clang-tidy files of the tree, over every C++ source of the
# tree that the native build compiles: the module's layers, the platform layer, the
# samples, hoardex-leaks, the tests and the benchmarks. It uses the compile commands of
# a native Debug build of its own (build/tidy, benchmarks on), less the flags only GCC
# knows. Left out, as the native build does not compile them: the Windows-only files,
# the hosts outside the tree (tests/host_project, tests/msvc_host) and the fuzz targets.
# Any finding fails it (the checks are errors); a stage of scripts/test.sh.
#
# Each source is one clang-tidy run, on every core, the longest first: the times of the
# last run (build/tidy/tidy-times.txt) order them, the largest first where a source has
# no time yet. The slowest test source alone takes half as long as all the others on
# every core: started last, it would run on alone.
#
# A header's findings come from every source that includes it. clang-tidy parses and
# matches the whole of each source with its headers whatever its header filter lets it
# print, so a narrower filter saves no time; and what it finds in a header depends on
# the source: the templates it instantiates, the code its defines choose and the
# analyzer's paths from its own functions into the header. So each source reports what
# it finds in the tree's headers, and each finding (its first line: place, text and
# check) is shown once, with the notes of the first source that found it.
# Usage: scripts/tidy.sh [jobs, default every core]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-$(nproc)}
build=build/tidy
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKAVRO_BENCH=ON \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
sed -i 's/ -fno-gnu-unique//g' "$build/compile_commands.json"
# The tree's own sources among the compiled ones (not GoogleTest's, not generated ones).
mapfile -t files < <(comm -12 <(git ls-files -- '*.cpp' | sort) \
  <(sed -nE 's|^ *"file": "'"$PWD"'/(.*)",?$|\1|p' "$build/compile_commands.json" | sort -u))

# Longest first: "<seconds> <file>" lines of the last run; sources without one first of
# all, by size.
times=$build/tidy-times.txt
touch "$times"
mapfile -t files < <(
  printf '%s\n' "${files[@]}" | LC_ALL=C sort >"$build/tidy-files.txt"
  LC_ALL=C join -1 2 -2 1 -a 2 -e none -o 1.1,2.1 <(LC_ALL=C sort -k2 "$times") "$build/tidy-files.txt" |
    while read -r seconds file; do
      if [[ $seconds == none ]]; then echo "1 $(stat -c %s "$file") $file"; else echo "0 $seconds $file"; fi
    done | sort -k1,1nr -k2,2gr | cut -d' ' -f3)

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
# tidy_one <file> <results folder>: its findings in <results>/<file, / as %>.out and
# "<status> <seconds> <file>" in .time beside it.
tidy_one() {
  local file=$1 result=$2/${1//\//%} start=${EPOCHREALTIME//[.,]/} status=0
  clang-tidy -p build/tidy --quiet "$file" >"$result.out" 2>&1 || status=$?
  local us=$((${EPOCHREALTIME//[.,]/} - start))
  echo "$status $((us / 1000000)).$((us / 100000 % 10)) $file" >"$result.time"
}
export -f tidy_one
printf '%s\n' "${files[@]}" | xargs -d '\n' -P "$jobs" -I{} bash -c 'tidy_one "$1" "$2"' _ {} "$results"

cat "$results"/*.time | awk '{ print $2, $3 }' | sort -k1,1gr >"$times"
failed=$(awk '$1 != 0 { n++ } END { print n + 0 }' "$results"/*.time)
# Each finding once: a finding starts at a "<place>: warning:" or "<place>: error:" line,
# its notes and source lines follow; clang's counts of the warnings it generated say
# nothing here. Whatever else a run prints is shown.
outputs=()
for file in "${files[@]}"; do outputs+=("$results/${file//\//%}.out"); done
awk 'FNR == 1 { show = 1 }
     /^[0-9]+ warnings? (generated|treated as errors)\.$/ { next }
     /^[^ ].*:[0-9]+:[0-9]+: (warning|error): / { show = !seen[$0]++ }
     /^Error while processing / { show = 1 }
     show' "${outputs[@]}"
echo "checks: ${#files[@]}"
if [[ $failed -ne 0 ]]; then
  echo "clang-tidy failed on $failed of ${#files[@]} sources" >&2
  exit 1
fi
