#!/usr/bin/env bash
# Records the allocation traces that scripts/bench.sh replays: the malloc, calloc,
# realloc and free calls of real programs on this machine, through the bench's
# LD_PRELOAD recorder (bench/trace_recorder.cpp). Of each program's processes the one
# that made the most calls is kept, as build/bench/traces/<name>.trace:
#   gxx     g++ -O2 compiling tests/allocator/allocation_map_test.cpp
#   python  python3 building dicts and lists, with PYTHONMALLOC=malloc
#   cmake   a CMake configure of this project into a scratch folder
# The traces stay out of git (tens of megabytes each). A program missing here is left out.
# Usage: scripts/record-traces.sh
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset bench >/dev/null
cmake --build --preset bench --target kavro_trace_recorder >/dev/null
recorder=$PWD/build/bench/bin/libkavro_trace_recorder.so
traces=build/bench/traces
mkdir -p "$traces"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# record <name> <command...>: runs the command under the recorder and keeps the trace
# of its busiest process.
record() {
  local name=$1
  shift
  rm -rf "$scratch/events" && mkdir "$scratch/events"
  KAVRO_TRACE_DIR=$scratch/events LD_PRELOAD=$recorder "$@" >/dev/null 2>&1
  local busiest
  # shellcheck disable=SC2012  # the names are <pid>.trace: ls sorts them by size
  busiest=$(ls -S "$scratch/events" | head -1)
  if [[ -z $busiest ]]; then
    echo "record-traces: $name left no trace" >&2
    return 1
  fi
  mv "$scratch/events/$busiest" "$traces/$name.trace"
  echo "$traces/$name.trace: $(($(stat -c %s "$traces/$name.trace") / 24)) calls" >&2
}

if command -v g++ >/dev/null; then
  record gxx g++ -std=c++17 -O2 -I. -Itests -Itests/allocator -Iinclude -Iplatform \
    -isystem /usr/src/googletest/googlemock/include -isystem /usr/src/googletest/googletest/include \
    -c tests/allocator/allocation_map_test.cpp -o "$scratch/allocation_map_test.o"
fi
if command -v python3 >/dev/null; then
  record python env PYTHONMALLOC=malloc python3 -c '
words = {}
for round in range(4):
    for i in range(60000):
        key = "word-%d-%d" % (round, i)
        words[key] = [key.upper(), i, {"length": len(key), "round": round}]
    for i in range(0, 60000, 2):
        del words["word-%d-%d" % (round, i)]
print(sum(len(value[0]) for value in words.values()))
'
fi
if command -v cmake >/dev/null; then
  record cmake cmake -S . -B "$scratch/configure" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
