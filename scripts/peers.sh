#!/usr/bin/env bash
# Runs the random-replacement workload of the benchmarks on the free store under other
# memory tools, and on the tracked allocator, and prints one table: time per pair ÷ the
# plain free store's, and the extra peak memory per live block. The tools are those
# that install here: glibc's libmemusage, heaptrack, AddressSanitizer with leak
# detection, valgrind's memcheck and gperftools' heap checker; one that is missing is
# left out of the table. Each figure is the median of several processes, every tool
# measured in the same run; its table is the one of docs/performance.md. Not part of
# the test command.
# Usage: scripts/peers.sh [repetitions]   (default 5; the raw results go to
#        build/bench/peers/)
set -euo pipefail
cd "$(dirname "$0")/.."
repetitions=${1:-5}

scripts/install-deps.sh --peers
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null

bin=build/bench/bin
out=build/bench/peers
mkdir -p "$out"
lib=/usr/lib/x86_64-linux-gnu
lives=(1 1000 100000 1000000)
# The leaked blocks of the reachability scan's run.
scan_blocks=1000000
# Pairs timed in each process; the tools that slow a program most get fewer.
fast_pairs=1000000
slow_pairs=100000

# Each tool: its name, the pairs it runs, and the command before the workload's own.
tools=("plain|$fast_pairs|" "tracked|$fast_pairs|"
       "tracked-numbers|$fast_pairs|env HOARDEX_OPTIONS=numbers=1"
       "tracked-stacks|$fast_pairs|env HOARDEX_OPTIONS=stacks=16"
       "tracked-sampled|$fast_pairs|env HOARDEX_OPTIONS=stacks=16:sample=64"
       "tracked-integrity|$fast_pairs|env HOARDEX_OPTIONS=guards=16:fill=1:quarantine=1048576"
       "tracked-stats|$fast_pairs|env HOARDEX_OPTIONS=stats=1"
       "tracked-profile|$fast_pairs|env HOARDEX_OPTIONS=profile=1")
[[ -f $lib/libmemusage.so ]] && tools+=("libmemusage|$fast_pairs|env LD_PRELOAD=$lib/libmemusage.so")
command -v heaptrack >/dev/null && tools+=("heaptrack|$fast_pairs|heaptrack -o $out/heaptrack")
tools+=("asan|$fast_pairs|env ASAN_OPTIONS=detect_leaks=1")
command -v valgrind >/dev/null &&
  tools+=("memcheck|$slow_pairs|valgrind --tool=memcheck --leak-check=full -q")
[[ -f $lib/libtcmalloc.so ]] &&
  tools+=("heapcheck|$slow_pairs|env LD_PRELOAD=$lib/libtcmalloc.so HEAPCHECK=normal")

: >"$out/runs.csv"
: >"$out/scan.csv"
for repetition in $(seq "$repetitions"); do
  echo "Repetition $repetition of $repetitions ..." >&2
  for live in "${lives[@]}"; do
    for tool in "${tools[@]}"; do
      IFS='|' read -r name pairs prefix <<<"$tool"
      workload=$bin/peer_workload
      store=free_store
      [[ $name == asan ]] && workload=$bin/peer_workload_asan
      [[ $name == tracked* ]] && store=tracked
      # The workload's own line is the one of two numbers; the tools print around it.
      # shellcheck disable=SC2086
      line=$($prefix "$workload" "$store" "$live" "$pairs" 2>>"$out/tools.log" |
             grep -E '^[0-9.]+,[0-9]+$')
      echo "$name,$live,$line" >>"$out/runs.csv"
    done
  done
  # The leaks told apart: the final release of a leaked tree with reachability=1, and
  # the same release with nothing set.
  plain=$("$bin/leak_scan" "$scan_blocks")
  told=$(env HOARDEX_OPTIONS=reachability=1 "$bin/leak_scan" "$scan_blocks")
  echo "$plain,$told" >>"$out/scan.csv"
done

awk -F, -v repetitions="$repetitions" '
  { ns[$1, $2, ++count[$1, $2]] = $3; kib[$1, $2, count[$1, $2]] = $4; seen[$1] = 1 }
  function median(values, tool, live,   n, i, j, v, sorted) {
    n = count[tool, live]
    for (i = 1; i <= n; i++) sorted[i] = values[tool, live, i]
    for (i = 2; i <= n; i++) { v = sorted[i]; for (j = i - 1; j >= 1 && sorted[j] > v; j--) sorted[j + 1] = sorted[j]; sorted[j + 1] = v }
    return n % 2 ? sorted[(n + 1) / 2] : (sorted[n / 2] + sorted[n / 2 + 1]) / 2
  }
  END {
    split("1 1000 100000 1000000", lives, " ")
    split("tracked tracked-numbers tracked-stacks tracked-sampled tracked-integrity tracked-stats tracked-profile libmemusage heaptrack asan memcheck heapcheck", order, " ")
    label["tracked"] = "Tracked allocator (this module)"
    label["tracked-numbers"] = "Tracked allocator, HOARDEX_OPTIONS=numbers=1"
    label["tracked-stacks"] = "Tracked allocator, HOARDEX_OPTIONS=stacks=16"
    label["tracked-sampled"] = "Tracked allocator, HOARDEX_OPTIONS=stacks=16:sample=64"
    label["tracked-integrity"] = "Tracked allocator, HOARDEX_OPTIONS=guards=16:fill=1:quarantine=1048576"
    label["tracked-stats"] = "Tracked allocator, HOARDEX_OPTIONS=stats=1"
    label["tracked-profile"] = "Tracked allocator, HOARDEX_OPTIONS=profile=1"
    label["libmemusage"] = "glibc libmemusage"
    label["heaptrack"] = "heaptrack"
    label["asan"] = "AddressSanitizer, leak detection on"
    label["memcheck"] = "valgrind memcheck, --leak-check=full"
    label["heapcheck"] = "gperftools heap checker, HEAPCHECK=normal"
    printf "Medians of %d processes each. Plain free store: ", repetitions
    for (i = 1; i <= 4; i++) printf "%s%.1f ns", (i > 1 ? " / " : ""), median(ns, "plain", lives[i])
    print " a pair at 1 / 1,000 / 100,000 / 1,000,000 live blocks."
    print ""
    print "| Tool | Time ÷ plain free store, 1 live block | 1,000 | 100,000 | 1,000,000 | Extra peak memory per live block, 100,000 | 1,000,000 |"
    print "|---|---|---|---|---|---|---|"
    for (k = 1; k <= 12; k++) {
      tool = order[k]
      if (!(tool in seen)) continue
      printf "| %s", label[tool]
      for (i = 1; i <= 4; i++) printf " | %.1f", median(ns, tool, lives[i]) / median(ns, "plain", lives[i])
      for (i = 3; i <= 4; i++) printf " | %.0f B", (median(kib, tool, lives[i]) - median(kib, "plain", lives[i])) * 1024 / lives[i]
      print " |"
    }
  }
' "$out/runs.csv"

awk -F, -v blocks="$scan_blocks" '
  { plain[NR] = $1; told[NR] = $2 }
  function median(values, n,   i, j, v, sorted) {
    for (i = 1; i <= n; i++) sorted[i] = values[i]
    for (i = 2; i <= n; i++) { v = sorted[i]; for (j = i - 1; j >= 1 && sorted[j] > v; j--) sorted[j + 1] = sorted[j]; sorted[j + 1] = v }
    return n % 2 ? sorted[(n + 1) / 2] : (sorted[n / 2] + sorted[n / 2 + 1]) / 2
  }
  END {
    p = median(plain, NR); t = median(told, NR)
    printf "\nReachability scan of %d leaked blocks (a tree): %.0f ms, the final release taking %.0f ms with reachability=1 and %.0f ms with nothing set (medians of %d processes).\n", blocks, t - p, t, p, NR
  }
' "$out/scan.csv"
