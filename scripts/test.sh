#!/usr/bin/env bash
# Runs every test: formatting, then the native Release build (once more under valgrind),
# the clang build whose lock analysis checks every lock annotation, the sanitizer builds,
# the fuzz targets for a few seconds each, each benchmark once briefly, and the Windows
# Release build under Wine. Release is what ships; the sanitizer builds are unoptimised,
# so code built without the optimiser is tested too. Installs what is missing first (as
# root).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --bench
scripts/check-format.sh

cmake --workflow --preset linux-release

# The native suite again under valgrind's memcheck: any error it finds fails the test.
# Leaks are not checked: the module keeps what it must never free (the factory
# component, blocks still recorded at the allocator's destruction). Tests that replace
# the allocation functions keep their own: valgrind leaves the executable's alone.
# The stress tests run at 2% of their counts there: valgrind runs one thread at a time.
memcheck() {
  KAVRO_STRESS_PERCENT=2 ctest --test-dir build/linux-release -T memcheck --overwrite MemoryCheckCommand="$(command -v valgrind)" \
    --overwrite "MemoryCheckCommandOptions=--error-exitcode=1 --leak-check=no \
--soname-synonyms=somalloc=nouserintercepts $1" -j "$(nproc)" --output-on-failure "${@:2}"
}
# valgrind holds freed blocks back, so that a use after free shows; the test of an
# address that the free store hands out again needs them handed out at once.
reuse_test=AllocatorTest.AnAddressHandedOutAgainReplacesItsRecord
memcheck "" -E "$reuse_test"
memcheck --freelist-vol=0 -R "$reuse_test"

# clang's thread-safety analysis: a lock taken out of order, or guarded data used
# without its lock, fails this build.
cmake --workflow --preset linux-clang
cmake --workflow --preset linux-asan
cmake --workflow --preset linux-tsan
cmake --workflow --preset fuzz

# Each benchmark once, briefly, so that none rots (scripts/bench.sh measures). A
# benchmark that stops with an error fails the test.
cmake --preset bench
cmake --build --preset bench
# hoardex-leaks reads a log of 1 MiB there, in place of the gigabyte it measures on.
for bench in "build/bench/bin/allocator_bench --benchmark_min_time=0.01" \
             build/bench/bin/bookkeeping_bench "build/bench/bin/allocator_timing 1 1000" \
             "build/bench/bin/leaks_bench --log_bytes=1048576 --benchmark_min_time=0.01"; do
  if ! output=$($bench 2>&1) || grep -q "ERROR OCCURRED" <<<"$output"; then
    echo "$output" >&2
    exit 1
  fi
done

cmake --preset windows-release
cmake --build --preset windows-release
scripts/wine-server.sh start build/windows-release
trap 'scripts/wine-server.sh stop build/windows-release' EXIT
ctest --preset windows-release
