#!/usr/bin/env bash
# Runs every test: formatting and clang-tidy, then the native Release build (once more
# under valgrind), the clang build whose lock analysis checks every lock annotation, the
# sanitizer builds, the fuzz targets for a few seconds each, each benchmark once
# briefly, and the Windows Release build under Wine. Release is what ships; the
# sanitizer builds are unoptimised, so code built without the optimiser is tested too.
# The Release suites end with the SDK installed and used by hosts outside the tree.
# Installs what is missing first (as root).
#
# Each stage writes its output to build/test-logs/<stage>.log; the command prints one
# line per stage (its tests, time and result) and a summary at the end. A failed stage
# shows the end of its log and stops the command. The Windows stage, a build of its own
# and tests under Wine, runs beside the native stages from the start; its line comes
# when it ends, its time is its own.
set -euo pipefail
cd "$(dirname "$0")/.."

logs=build/test-logs
rm -rf "$logs"
mkdir -p "$logs"
rows=()
total_passed=0
total_failed=0
beside_name=
beside_pid=

row() { printf '%-16s %7s %7s  %s' "$@"; }

# run <name> <command...>: one stage, its output in its log and "<status> <seconds>" in
# <name>.status beside it. In a subshell of its own, outside any "||", so that errexit
# stops the stage at its first failing command: a function called as "f || ..." runs
# with errexit off.
run() {
  local name=$1 start=$SECONDS status
  shift
  set +e
  (set -e; "$@") >"$logs/$name.log" 2>&1
  status=$?
  set -e
  echo "$status $((SECONDS - start))" >"$logs/$name.status"
}

# report <name>: the stage's line. Its test count is what ctest reports ("... tests
# failed out of N", summed over its runs), or else the "checks: N" lines the command
# prints itself. A failed stage stops the command, and the stage beside with it.
report() {
  local name=$1 log=$logs/$1.log result=passed status elapsed tests failed
  read -r status elapsed <"$logs/$name.status"
  [[ $status -eq 0 ]] || result=failed
  tests=$(sed -nE 's/.*tests passed, [0-9]+ tests? failed out of ([0-9]+).*/\1/p; s/^checks: ([0-9]+)$/\1/p' "$log" |
          awk '{ n += $1 } END { print n + 0 }')
  failed=$(sed -nE 's/.*tests passed, ([0-9]+) tests? failed out of.*/\1/p' "$log" |
           awk '{ n += $1 } END { print n + 0 }')
  if [[ $result == failed && $failed -eq 0 ]]; then failed=1; fi
  if [[ $tests -gt $failed ]]; then total_passed=$((total_passed + tests - failed)); fi
  total_failed=$((total_failed + failed))
  rows+=("$(row "$name" "$tests" "${elapsed}s" "$result")")
  echo "${rows[-1]}"
  if [[ $result == failed ]]; then
    stop_beside
    echo
    tail -n 60 "$log"
    echo
    summary
    exit 1
  fi
}

# stage <name> <command...>: one stage, then its line; the stage beside, when it has
# ended, has its line next.
stage() {
  run "$@"
  report "$1"
  if [[ -n $beside_name && -e $logs/$beside_name.status ]]; then end_beside; fi
}

# beside <name> <command...>: a stage that runs while the next ones do, in a process
# group of its own so that a failure elsewhere stops all of it.
beside() {
  beside_name=$1
  set -m
  run "$@" </dev/null &
  beside_pid=$!
  set +m
}
# end_beside: waits for the stage beside and gives its line.
end_beside() {
  [[ -n $beside_name ]] || return 0
  wait "$beside_pid" || true
  local name=$beside_name
  beside_name=
  report "$name"
}
stop_beside() {
  [[ -n $beside_name ]] || return 0
  if [[ ! -e $logs/$beside_name.status ]]; then
    kill -TERM -- "-$beside_pid" 2>/dev/null || true
    echo "(stopped: $beside_name)"
  fi
  wait "$beside_pid" || true
  beside_name=
}
trap stop_beside EXIT

summary() {
  echo "Summary (logs in $logs/):"
  row stage tests time result
  echo
  printf '%s\n' "${rows[@]}"
  echo "total: $total_passed passed, $total_failed failed"
}

format() {
  scripts/check-format.sh
  echo "checks: $(git ls-files '*.cpp' '*.h' | wc -l)"
}

# The native suite again under valgrind's memcheck: any error it finds fails the test.
# Leaks are not checked: the module keeps what it must never free (the factory
# component, blocks still recorded at the allocator's destruction). Tests that replace
# the allocation functions keep their own: valgrind leaves the executable's alone.
# The stress tests run at 2% of their counts there: valgrind runs one thread at a time.
# The SDK tests run cmake and a host build, not the module: they are left out.
memcheck_run() {
  KAVRO_STRESS_PERCENT=2 ctest --test-dir build/linux-release -T memcheck --overwrite MemoryCheckCommand="$(command -v valgrind)" \
    --overwrite "MemoryCheckCommandOptions=--error-exitcode=1 --leak-check=no \
--soname-synonyms=somalloc=nouserintercepts $1" -j "$(nproc)" --output-on-failure -LE sdk "${@:2}"
}
memcheck() {
  # memcheck mode reads a dashboard configuration; this build has none to give.
  : >build/linux-release/DartConfiguration.tcl
  # valgrind holds freed blocks back, so that a use after free shows; the test of an
  # address that the free store hands out again needs them handed out at once.
  local reuse_test=AllocatorTest.AnAddressHandedOutAgainReplacesItsRecord
  # The reader's tests past its input caps (10,000 reports, 100,000 creators) take
  # valgrind minutes, past the tests' time limit; the other builds run them.
  local past_caps='HostileInputTest\.(InputsPastTheCaps|StacksAndLiveViewPastTheCaps|OtherCreatorsKeepABaseline)'
  memcheck_run "" -E "$reuse_test|$past_caps"
  memcheck_run --freelist-vol=0 -R "$reuse_test"
}

# Each benchmark once, briefly, so that none rots (scripts/bench.sh measures). A
# benchmark that stops with an error fails the test.
# hoardex-leaks reads a log of 1 MiB there, in place of the gigabyte it measures on.
bench() {
  cmake --preset bench
  cmake --build --preset bench
  local runs=0
  for bench in "build/bench/bin/allocator_bench --benchmark_min_time=0.01" \
               build/bench/bin/bookkeeping_bench "build/bench/bin/allocator_timing 1 1000" \
               "build/bench/bin/leaks_bench --log_bytes=1048576 --benchmark_min_time=0.01" \
               "build/bench/bin/allocation_replay 1"; do
    if ! output=$($bench 2>&1) || grep -q "ERROR OCCURRED" <<<"$output"; then
      echo "$output"
      return 1
    fi
    runs=$((runs + 1))
  done
  # The trace recorder on a real program, and a replay of what it recorded.
  local traces
  traces=$(mktemp -d)
  KAVRO_TRACE_DIR=$traces LD_PRELOAD=$PWD/build/bench/bin/libkavro_trace_recorder.so ls / >/dev/null
  if ! output=$(build/bench/bin/allocation_replay 1 "$traces"/*.trace 2>&1); then
    echo "$output"
    rm -rf "$traces"
    return 1
  fi
  rm -rf "$traces"
  runs=$((runs + 1))
  echo "checks: $runs"
}

# suite <preset>: its workflow (configure, build, test), the tests on every core.
suite() {
  cmake --preset "$1"
  cmake --build --preset "$1"
  ctest --preset "$1" -j "$(nproc)"
}

windows() {
  cmake --preset windows-release
  cmake --build --preset windows-release
  trap 'scripts/wine-server.sh stop build/windows-release' EXIT
  scripts/wine-server.sh start build/windows-release
  ctest --preset windows-release -j "$(nproc)"
}

stage deps scripts/install-deps.sh --bench
stage format format
beside windows-release windows
# clang-tidy over every source the native build compiles; a finding fails it.
stage tidy scripts/tidy.sh
stage linux-release suite linux-release
stage valgrind memcheck
# clang's thread-safety analysis: a lock taken out of order, or guarded data used
# without its lock, fails this build.
stage linux-clang suite linux-clang
stage linux-asan suite linux-asan
stage linux-tsan suite linux-tsan
stage fuzz suite fuzz
stage bench bench
end_beside
echo
summary
