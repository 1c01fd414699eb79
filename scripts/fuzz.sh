#!/usr/bin/env bash
# Runs one fuzz target for a given time: scripts/fuzz.sh <target> <seconds>
#
# Builds the fuzz preset (clang, libFuzzer, ASan and UBSan) first. The run starts from
# the target's seeds in tests/fuzz/corpus/<target>/ and from the inputs earlier runs
# kept in build/fuzz/fuzz-corpus/<target>/, where it keeps what it finds. An input
# that fails a check is written to build/fuzz/fuzz-findings/<target>/. At the end
# libFuzzer prints its statistics; stat::number_of_executed_units is the number of
# inputs tried.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ $# -ne 2 ]]; then
  echo "usage: $0 <target> <seconds>" >&2
  exit 2
fi
target=$1
seconds=$2

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
binary=build/fuzz/bin/fuzz/$target
if [[ ! -x $binary ]]; then
  echo "no fuzz target '$target'; there are: $(ls build/fuzz/bin/fuzz | tr '\n' ' ')" >&2
  exit 2
fi
mkdir -p "build/fuzz/fuzz-corpus/$target" "build/fuzz/fuzz-findings/$target"
exec "$binary" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
  -artifact_prefix="build/fuzz/fuzz-findings/$target/" \
  "build/fuzz/fuzz-corpus/$target" "tests/fuzz/corpus/$target"
