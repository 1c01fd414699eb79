#!/usr/bin/env bash
# Hunts the five faults of the faulty host (tools/leaks/tests/faults) with other memory
# tools: its three parts on the C runtime's heap (fault_host_plain) under heaptrack,
# valgrind's memcheck and AddressSanitizer, beside one hoardex-leaks command on the
# log of the host on the tracked allocator. Each tool's report goes to
# build/fault-peers/<tool>.txt; a tool that is not installed is left out. Not part of
# the test command. The tools' own exit status is left aside: each fails on what it finds.
# Usage: scripts/fault-peers.sh   (after a linux-release build)
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/linux-release
out=build/fault-peers
mkdir -p "$out"
cmake --build "$build" --target fault_host fault_host_plain hoardex_leaks >/dev/null

(cd "$build/faults" &&
  HOARDEX_OPTIONS=stacks=16:guards=16:fill=1:quarantine=65536 ./fault_host &&
  ../bin/hoardex-leaks faults.log) >"$out/hoardex-leaks.txt" 2>&1 || true

if command -v heaptrack >/dev/null; then
  rm -f "$out"/heaptrack.*
  # The process ends at the double free, stopped by the C runtime's own check.
  heaptrack -o "$out/heaptrack" "$build/faults/fault_host_plain" "$build/bin" >/dev/null 2>&1 || true
  heaptrack_print --print-leaks=1 --print-peaks=0 --print-allocators=0 --print-temporary=0 \
    "$out/heaptrack.zst" >"$out/heaptrack.txt" 2>&1
fi

if command -v valgrind >/dev/null; then
  valgrind --leak-check=full "$build/faults/fault_host_plain" "$build/bin" >"$out/memcheck.txt" 2>&1 || true
fi

# AddressSanitizer built to go on after an error, so that one run meets all five.
asan=$out/asan
mkdir -p "$asan"
flags=(-fsanitize=address -fsanitize-recover=address -O2 -g -fno-omit-frame-pointer -Iinclude)
for part in a b c; do
  g++ "${flags[@]}" -shared -fPIC "tools/leaks/tests/faults/fault_part_$part.cpp" \
    -o "$asan/fault_part_$part.so"
done
g++ "${flags[@]}" -DFAULT_PART_A_FILE='"fault_part_a.so"' -DFAULT_PART_B_FILE='"fault_part_b.so"' \
  -DFAULT_PART_C_FILE='"fault_part_c.so"' tools/leaks/tests/faults/fault_host_plain.cpp \
  -o "$asan/fault_host_plain" -ldl
ASAN_OPTIONS=halt_on_error=0:detect_leaks=1 "$asan/fault_host_plain" "$asan" >"$out/asan.txt" 2>&1 || true

ls "$out"/*.txt
