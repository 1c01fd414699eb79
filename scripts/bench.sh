#!/usr/bin/env bash
# Builds the bench preset, runs the allocator benchmarks and prints the tables of ratios
# (tracked allocator ÷ free store, and ÷ the floor) in the words of docs/performance.md:
# the native build, the thread figures over ten processes, and the optimised 32-bit
# Windows build under Wine against the mingw runtime's free store. Every figure is the
# median of several repetitions, each measured in the same process as its baselines:
# the free store alone, with one lock taken a call, with a group-probed table of the
# records, and with both, the floor of an exact record (bench/floor_stores.h). Not
# part of the test command (scripts/test.sh only runs each benchmark once, briefly).
# The native single-thread runs are pinned to one processor (KAVRO_BENCH_CPU, default
# the last one) and timed by their thread's processor time, which a loaded machine's
# other work does not lengthen; the thread figures are throughput in wall time.
# Then it replays the allocation traces of real programs through both stores, natively
# and under Wine; --record records them first (scripts/record-traces.sh), and without
# traces the replays are left out with a note.
# Usage: scripts/bench.sh [--record] [repetitions]   (default 5; the raw results go to
#        build/bench/results/)
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ${1:-} == --record ]]; then
  scripts/record-traces.sh
  shift
fi
repetitions=${1:-5}

scripts/install-deps.sh --bench
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null

bin=build/bench/bin
out=build/bench/results
mkdir -p "$out"
common=(--benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true
        --benchmark_out_format=csv)
cpu=${KAVRO_BENCH_CPU:-$(($(nproc --all) - 1))}
pin=()
command -v taskset >/dev/null && pin=(taskset -c "$cpu")
echo "Running the benchmarks ($repetitions repetitions) ..." >&2
# Once the factory module is loaded every new allocator writes to the log file, so the
# file-output reports run in a process of their own, with their baseline.
"${pin[@]}" "$bin/allocator_bench" "${common[@]}" --benchmark_enable_random_interleaving=true \
  --benchmark_filter='-(leak_report/file_output|threads/)' --benchmark_out="$out/time.csv" \
  >"$out/time.txt"
"$bin/allocator_bench" "${common[@]}" --benchmark_filter='^threads/' \
  --benchmark_out="$out/threads-time.csv" >"$out/threads-time.txt"
"${pin[@]}" "$bin/allocator_bench" "${common[@]}" \
  --benchmark_filter='^(replace/100000/free_store|leak_report/file_output)$' \
  --benchmark_out="$out/file_output.csv" >"$out/file_output.txt"
"$bin/bookkeeping_bench" --benchmark_out_format=csv --benchmark_out="$out/bookkeeping.csv" \
  >"$out/bookkeeping.txt"
# Threads spread from one process to the next (where the free store puts each thread's
# blocks decides which shards they share): ten processes, one repetition each.
: >"$out/threads.csv"
for process in $(seq 10); do
  "$bin/allocator_bench" --benchmark_filter='^threads/' --benchmark_out_format=csv \
    --benchmark_out="$out/threads-$process.csv" >/dev/null
  sed "s/^/$process,/" "$out/threads-$process.csv" >>"$out/threads.csv"
done

# The diagnostics settings: the replacement rows again, each setting in a process of its
# own beside its own free-store baseline (the settings are read when the allocator is
# made), and the bookkeeping bytes per live block with each.
settings=("default|" "numbers|numbers=1" "stacks|stacks=16" "sampled|stacks=16:sample=64"
          "integrity|guards=16:fill=1:quarantine=1048576" "stats|stats=1" "profile|profile=1")
for setting in "${settings[@]}"; do
  IFS='|' read -r name value <<<"$setting"
  HOARDEX_OPTIONS=$value "${pin[@]}" "$bin/allocator_bench" "${common[@]}" \
    --benchmark_filter='^replace/[0-9]+/(free_store|tracked)$' \
    --benchmark_out="$out/settings-$name.csv" >/dev/null
  HOARDEX_OPTIONS=$value "$bin/bookkeeping_bench" --benchmark_out_format=csv \
    --benchmark_out="$out/bookkeeping-$name.csv" >/dev/null
done

# The product: the optimised 32-bit Windows build, under Wine, with the timing host of
# its own (Google Benchmark is native only here). Configured ad hoc, beside the presets.
windows=build/windows-bench
cmake -S . -B "$windows" -G Ninja --toolchain cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release \
  -DKAVRO_TESTS=OFF -DKAVRO_BENCH=ON >/dev/null
cmake --build "$windows" >/dev/null
scripts/wine-server.sh start "$windows"
trap 'scripts/wine-server.sh stop "$windows"' EXIT
echo "Running the Windows build under Wine ..." >&2
WINEPREFIX="$PWD/$windows/wineprefix" WINEARCH=win32 WINEDEBUG=-all \
  wine "$windows/bin/allocator_timing.exe" "$repetitions" >"$out/wine.csv"

traces=(build/bench/traces/*.trace)
: >"$out/replay.csv"
: >"$out/wine-replay.csv"
if [[ -e ${traces[0]} ]]; then
  echo "Replaying ${#traces[@]} traces, natively and under Wine ..." >&2
  "${pin[@]}" "$bin/allocation_replay" "$repetitions" "${traces[@]}" >"$out/replay.csv"
  WINEPREFIX="$PWD/$windows/wineprefix" WINEARCH=win32 WINEDEBUG=-all \
    wine "$windows/bin/allocation_replay.exe" "$repetitions" "${traces[@]}" >"$out/wine-replay.csv"
fi

awk -v cores="$(nproc)" -v repetitions="$repetitions" -F, '
  FNR == 1 { file++ }
  $1 == "name" { for (i = 1; i <= NF; i++) column[$i] = i; next }
  $1 !~ /^"/ { next }
  {
    name = $1; gsub(/"/, "", name)
    if (name ~ /_(mean|stddev|cv)$/) next  # a single repetition has no median row
    sub(/_median$/, "", name); sub(/\/real_time\/threads:[0-9]+$/, "", name)
    if (file == 2) name = "file:" name
    if (file == 4 && name !~ /^threads/) next
    scale = $column["time_unit"] == "ms" ? 1e6 : $column["time_unit"] == "us" ? 1e3 : 1
    ns[name] = $column[file == 4 ? "real_time" : "cpu_time"] * scale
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
    print "| Alloc+Free pair | Free store | Floor | Tracked | Tracked ÷ free store | Tracked ÷ floor |"
    print "|---|---|---|---|---|---|"
    split("1 1000 100000 1000000", lives, " ")
    for (i = 1; i <= 4; i++) {
      f = ns["replace/" lives[i] "/free_store"]; t = ns["replace/" lives[i] "/tracked"]; l = ns["replace/" lives[i] "/floor"]
      printf "| %s live block%s | %.1f ns | %.1f ns | %.1f ns | %s | %s |\n", group(lives[i]), lives[i] == 1 ? "" : "s", f, l, t, ratio(t, f), ratio(t, l)
    }
    print ""
    print "| Parts of the floor ÷ free store | Free store + one lock | + a group-probed table | + both: the floor |"
    print "|---|---|---|---|"
    for (i = 1; i <= 4; i++) {
      n = "replace/" lives[i]; f = ns[n "/free_store"]
      printf "| %s live block%s | %s | %s | %s |\n", group(lives[i]), lives[i] == 1 ? "" : "s", ratio(ns[n "/locked"], f), ratio(ns[n "/table"], f), ratio(ns[n "/floor"], f)
    }
    print ""
    print "| Operation | Free store | Tracked | Tracked ÷ free store |"
    print "|---|---|---|---|"
    f = ns["replace/1/free_store"]; t = 2 * ns["spin_lock"]
    printf "| Two enters and leaves of the uncontended shard lock, as one pair takes (free store: one pair, 1 live block) | %.1f ns | %.1f ns | %s |\n", f, t, ratio(t, f)
    t = 2 * ns["critical_section"]
    printf "| The same with a CRITICAL_SECTION | %.1f ns | %.1f ns | %s |\n", f, t, ratio(t, f)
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
' "$out/time.csv" "$out/file_output.csv" "$out/bookkeeping.csv" "$out/threads-time.csv"

# Throughput of n threads ÷ one thread's, in each of the ten processes: the tracked
# allocator's, and the free store's as the most it can reach on this machine now.
awk -F, '
  $2 == "name" { for (i = 2; i <= NF; i++) column[$i] = i; next }
  $2 !~ /^"threads/ { next }
  {
    name = $2; gsub(/"/, "", name); split(name, part, "/")
    rate[part[3], $1, part[2]] = $column["items_per_second"]; processes[$1] = 1
  }
  function sortvalues(values, count,   i, j, v) {
    for (i = 2; i <= count; i++) { v = values[i]; for (j = i - 1; j >= 1 && values[j] > v; j--) values[j + 1] = values[j]; values[j + 1] = v }
  }
  # Median, lowest and highest over the processes: n threads ÷ one thread, on one store.
  function spread(store, n,   count, p, values, median) {
    count = 0
    for (p in processes) if (rate[store, p, 1] > 0) values[++count] = rate[store, p, n] / rate[store, p, 1]
    sortvalues(values, count)
    median = count % 2 ? values[(count + 1) / 2] : (values[count / 2] + values[count / 2 + 1]) / 2
    return sprintf("%.2f | %.2f | %.2f", median, values[1], values[count])
  }
  END {
    print ""
    print "| Threads (1,000 live blocks each), 10 processes | Tracked throughput ÷ one thread: median | lowest | highest | Free store throughput ÷ one thread: median | lowest | highest |"
    print "|---|---|---|---|---|---|---|"
    split("2 4 8", threads, " ")
    for (k = 1; k <= 3; k++) printf "| %d | %s | %s |\n", threads[k], spread("tracked", threads[k]), spread("free_store", threads[k])
  }
' "$out/threads.csv"

# The settings' table: time per pair ÷ the free store's, and ÷ the default's.
awk -F, '
  FNR == 1 { split(FILENAME, part, /settings-|bookkeeping-|\.csv/); setting = part[2]; kind = FILENAME ~ /bookkeeping-/ }
  $1 == "name" { for (i = 1; i <= NF; i++) column[$i] = i; next }
  $1 !~ /^"/ { next }
  {
    name = $1; gsub(/"/, "", name)
    if (name ~ /_(mean|stddev|cv)$/) next
    sub(/_median$/, "", name)
    if (kind) { split(name, p, "/"); bytes[setting, p[2]] = $column["\"bytes_per_block\""]; next }
    scale = $column["time_unit"] == "ms" ? 1e6 : $column["time_unit"] == "us" ? 1e3 : 1
    ns[setting, name] = $column["cpu_time"] * scale
  }
  function ratio(a, b) { return b > 0 ? sprintf("%.2f", a / b) : "n/a" }
  END {
    split("default numbers stacks sampled integrity stats profile", order, " ")
    label["default"] = "nothing set"; label["numbers"] = "numbers=1"
    label["stacks"] = "stacks=16"; label["sampled"] = "stacks=16:sample=64"
    label["integrity"] = "guards=16:fill=1:quarantine=1048576"; label["stats"] = "stats=1"
    label["profile"] = "profile=1"
    split("1 1000 100000 1000000", lives, " ")
    print ""
    print "Diagnostics and integrity settings: tracked ÷ free store (÷ nothing set), and bookkeeping bytes per live block, at 1 / 1,000 / 100,000 / 1,000,000 live blocks:"
    print ""
    print "| Setting | 1 | 1,000 | 100,000 | 1,000,000 | Bytes per live block: 1 | 1,000 | 100,000 | 1,000,000 |"
    print "|---|---|---|---|---|---|---|---|---|"
    for (k = 1; k <= 7; k++) {
      s = order[k]; row = "| " label[s]
      for (i = 1; i <= 4; i++) {
        t = ns[s, "replace/" lives[i] "/tracked"]; f = ns[s, "replace/" lives[i] "/free_store"]
        d = ns["default", "replace/" lives[i] "/tracked"] / ns["default", "replace/" lives[i] "/free_store"]
        row = row " | " ratio(t, f) (s == "default" ? "" : " (" ratio(t / f, d) ")")
      }
      for (i = 1; i <= 4; i++) row = row " | " sprintf("%.1f", bytes[s, lives[i]])
      print row " |"
    }
  }
' "$out"/settings-*.csv "$out"/bookkeeping-*.csv

# The Windows build's table.
awk -F, '
  { value[$1] = $2 }
  function ratio(a, b) { return b > 0 ? sprintf("%.2f", a / b) : "n/a" }
  END {
    print ""
    print "Optimised 32-bit Windows build under Wine, against the mingw runtime'"'"'s new[]/delete[]:"
    print ""
    print "| Alloc+Free pair | Free store | Floor | Tracked | Tracked ÷ free store | Tracked ÷ floor | Floor ÷ free store: + one lock | + a group-probed table | + both |"
    print "|---|---|---|---|---|---|---|---|---|"
    split("1 1000 100000 1000000", lives, " "); split("1 1,000 100,000 1,000,000", shown, " ")
    for (i = 1; i <= 4; i++) {
      n = "replace/" lives[i]; f = value[n "/free_store"]; t = value[n "/tracked"]; l = value[n "/floor"]
      printf "| %s live block%s | %.1f ns | %.1f ns | %.1f ns | %s | %s | %s | %s | %s |\n", shown[i], lives[i] == 1 ? "" : "s", f, l, t, ratio(t, f), ratio(t, l), ratio(value[n "/locked"], f), ratio(value[n "/table"], f), ratio(l, f)
    }
    print ""
    print "| Operation | Free store | Tracked | Tracked ÷ free store |"
    print "|---|---|---|---|"
    f = value["replace/1/free_store"]
    printf "| Two enters and leaves of the uncontended shard lock (free store: one pair, 1 live block) | %.1f ns | %.1f ns | %s |\n", f, 2 * value["spin_lock"], ratio(2 * value["spin_lock"], f)
    printf "| The same with a CRITICAL_SECTION | %.1f ns | %.1f ns | %s |\n", f, 2 * value["critical_section"], ratio(2 * value["critical_section"], f)
    f = value["replace/1000/free_store"]
    printf "| Refused Free of a foreign pointer, 1,000 live blocks (free store: one pair) | %.1f ns | %.1f ns | %s |\n", f, value["refused_free"], ratio(value["refused_free"], f)
    print ""
    print "| Threads (1,000 live blocks each) | Free store, pairs per second | Tracked, pairs per second | Tracked throughput ÷ one thread |"
    print "|---|---|---|---|"
    split("1 2 4 8", threads, " ")
    for (i = 1; i <= 4; i++) {
      f = value["threads/" threads[i] "/free_store"]; t = value["threads/" threads[i] "/tracked"]
      printf "| %d | %.2f M | %.2f M | %s |\n", threads[i], f / 1e6, t / 1e6, ratio(t, value["threads/1/tracked"])
    }
  }
' "$out/wine.csv"

# The replays: one line a trace, native and Windows figures side by side.
if [[ ! -s $out/replay.csv ]]; then
  echo ""
  echo "Replays of real programs: no traces recorded (scripts/bench.sh --record records them)."
else
  awk -F, '
    FNR == 1 { file++ }
    { name = $1; sub(/^replay\//, "", name); f[file, name] = $2; t[file, name] = $3; calls[name] = $4; peak[name] = $5; l[file, name] = $8; if (file == 1) order[++count] = name }
    function ratio(a, b) { return b > 0 ? sprintf("%.2f", a / b) : "n/a" }
    END {
      print ""
      print "| Replay | Calls | Peak live blocks | Free store, ns a call | Floor | Tracked | Tracked ÷ free store | Tracked ÷ floor | Under Wine: free store | Floor | Tracked | Tracked ÷ free store | Tracked ÷ floor |"
      print "|---|---|---|---|---|---|---|---|---|---|---|---|---|"
      for (i = 1; i <= count; i++) {
        n = order[i]
        printf "| %s | %d | %d | %.1f | %.1f | %.1f | %s | %s | %s | %s | %s | %s | %s |\n", n, calls[n], peak[n], f[1, n], l[1, n], t[1, n], ratio(t[1, n], f[1, n]), ratio(t[1, n], l[1, n]),
          (2, n) in f ? sprintf("%.1f", f[2, n]) : "n/a", (2, n) in l ? sprintf("%.1f", l[2, n]) : "n/a", (2, n) in t ? sprintf("%.1f", t[2, n]) : "n/a", ratio(t[2, n], f[2, n]), ratio(t[2, n], l[2, n])
      }
    }
  ' "$out/replay.csv" "$out/wine-replay.csv"
fi
