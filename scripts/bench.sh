#!/usr/bin/env bash
# Builds the bench preset, runs the allocator benchmarks and prints the table of ratios
# (tracked allocator ÷ free store) in the words of the README's Performance section.
# Every figure is the median of several repetitions, each measured in the same process
# as its baseline. Not part of the test command (scripts/test.sh only runs each
# benchmark once, briefly).
# Usage: scripts/bench.sh [repetitions]   (default 5; the raw results go to
#        build/bench/results/)
set -euo pipefail
cd "$(dirname "$0")/.."
repetitions=${1:-5}

scripts/install-deps.sh --bench
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null

bin=build/bench/bin
out=build/bench/results
mkdir -p "$out"
common=(--benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true
        --benchmark_out_format=csv)
echo "Running the benchmarks ($repetitions repetitions) ..." >&2
# Once the factory module is loaded every new allocator writes to the log file, so the
# file-output reports run in a process of their own, with their baseline.
"$bin/allocator_bench" "${common[@]}" --benchmark_enable_random_interleaving=true \
  --benchmark_filter=-leak_report/file_output --benchmark_out="$out/time.csv" >"$out/time.txt"
"$bin/allocator_bench" "${common[@]}" \
  --benchmark_filter='^(replace/100000/free_store|leak_report/file_output)$' \
  --benchmark_out="$out/file_output.csv" >"$out/file_output.txt"
"$bin/bookkeeping_bench" --benchmark_out_format=csv --benchmark_out="$out/bookkeeping.csv" \
  >"$out/bookkeeping.txt"

awk -v cores="$(nproc)" -v repetitions="$repetitions" -F, '
  FNR == 1 { file++ }
  $1 == "name" { for (i = 1; i <= NF; i++) column[$i] = i; next }
  $1 !~ /^"/ { next }
  {
    name = $1; gsub(/"/, "", name)
    if (name ~ /_(mean|stddev|cv)$/) next  # a single repetition has no median row
    sub(/_median$/, "", name); sub(/\/real_time\/threads:[0-9]+$/, "", name)
    if (file == 2) name = "file:" name
    scale = $column["time_unit"] == "ms" ? 1e6 : $column["time_unit"] == "us" ? 1e3 : 1
    ns[name] = $column["real_time"] * scale
    rate[name] = $column["items_per_second"]
    if (file == 3) {
      perBlock[name] = $column["\"bytes_per_block\""]
      churned[name] = $column["\"bytes_per_block_churn\""]
      instance = $column["\"instance_bytes\""]
    }
  }
  function ratio(a, b) { return b > 0 ? sprintf("%.2f", a / b) : "n/a" }
  # 1000000 -> 1,000,000
  function group(n,   s, t) {
    s = sprintf("%d", n); t = ""
    while (length(s) > 3) { t = "," substr(s, length(s) - 2) t; s = substr(s, 1, length(s) - 3) }
    return s t
  }
  END {
    printf "Machine: %d cores; medians of %d repetitions.\n\n", cores, repetitions
    print "| Operation | Free store | Tracked | Tracked ÷ free store |"
    print "|---|---|---|---|"
    split("1 1000 100000 1000000", lives, " ")
    for (i = 1; i <= 4; i++) {
      f = ns["replace/" lives[i] "/free_store"]; t = ns["replace/" lives[i] "/tracked"]
      printf "| Alloc+Free pair, %s live block%s | %.1f ns | %.1f ns | %s |\n", group(lives[i]), lives[i] == 1 ? "" : "s", f, t, ratio(t, f)
    }
    f = ns["replace/1/free_store"]; t = 2 * ns["critical_section"]
    printf "| Two enters and leaves of an uncontended CRITICAL_SECTION, as one pair takes (free store: one pair, 1 live block) | %.1f ns | %.1f ns | %s |\n", f, t, ratio(t, f)
    f = ns["replace/1000/free_store"]; t = ns["refused_free"]
    printf "| Refused Free of a foreign pointer, 1,000 live blocks (free store: one pair) | %.1f ns | %.1f ns | %s |\n", f, t, ratio(t, f)
    f = ns["replace/100000/free_store"]; t = ns["leak_report/flags_clear"] / 100000
    printf "| Leak report of 100,000 records, both log flags clear, per record (free store: one pair, 100,000 live) | %.1f ns | %.1f ns (%.1f ms a report) | %s |\n", f, t, t * 100000 / 1e6, ratio(t, f)
    f = ns["file:replace/100000/free_store"]; t = ns["file:leak_report/file_output"] / 100000
    printf "| Leak report of 100,000 records, file output on, per record (free store: one pair, 100,000 live) | %.1f ns | %.1f ns (%.1f ms a report) | %s |\n", f, t, t * 100000 / 1e6, ratio(t, f)
    print ""
    print "| Threads (1,000 live blocks each) | Free store, pairs per second | Tracked, pairs per second | Tracked ÷ free store (time per pair) | Tracked throughput ÷ one thread |"
    print "|---|---|---|---|---|"
    one = rate["threads/1/tracked"]
    split("1 2 4 8", threads, " ")
    for (i = 1; i <= 4; i++) {
      f = rate["threads/" threads[i] "/free_store"]; t = rate["threads/" threads[i] "/tracked"]
      printf "| %d | %.1f M | %.1f M | %s | %s |\n", threads[i], f / 1e6, t / 1e6, ratio(f, t), ratio(t, one)
    }
    print ""
    print "| Live blocks | Bookkeeping bytes per live block | After 4 × as many random replacements |"
    print "|---|---|---|"
    for (i = 1; i <= 4; i++) {
      b = "bookkeeping/" lives[i] "/iterations:1"
      printf "| %s | %.1f | %.1f |\n", group(lives[i]), perBlock[b], churned[b]
    }
    printf "\nThe empty allocator itself: %d bytes.\n", instance
  }
' "$out/time.csv" "$out/file_output.csv" "$out/bookkeeping.csv"
