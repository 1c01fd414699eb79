#!/usr/bin/env bash
# Builds and runs the demo host: natively, or with --wine the real Hoardex.dll under
# Wine, then hoardex-leaks on the log file the demo wrote. Installs what is missing
# first (as root).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

if [[ "${1:-}" == "--wine" ]]; then
  cmake --preset windows-release >/dev/null
  cmake --build --preset windows-release --target demo_host >/dev/null
  scripts/wine-server.sh start build/windows-release
  trap 'scripts/wine-server.sh stop build/windows-release' EXIT
  build/windows-release/wine-run.sh build/windows-release/demo/demo_host.exe
  leaks=(build/windows-release/wine-run.sh build/windows-release/bin/hoardex-leaks.exe)
  log=build/windows-release/demo/demo.log
else
  cmake --preset linux-release >/dev/null
  cmake --build --preset linux-release --target demo_host >/dev/null
  build/linux-release/demo/demo_host
  leaks=(build/linux-release/bin/hoardex-leaks)
  log=build/linux-release/demo/demo.log
fi

printf '\n== hoardex-leaks %s\n' "$log"
# Exit status 1 says the log holds leaks, as the demo means it to.
status=0
"${leaks[@]}" "$log" || status=$?
printf '(exit status %d)\n' "$status"
[[ $status -le 1 ]]
