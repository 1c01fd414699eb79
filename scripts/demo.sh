#!/usr/bin/env bash
# Builds and runs the demo host: natively, or with --wine the real Hoardex.dll under
# Wine, then hoardex-leaks on the log file the demo wrote. Installs what is missing
# first (as root).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

if [[ "${1:-}" == "--wine" ]]; then
  cmake --preset windows >/dev/null
  cmake --build --preset windows --target demo_host >/dev/null
  scripts/wine-server.sh start build/windows
  trap 'scripts/wine-server.sh stop build/windows' EXIT
  build/windows/wine-run.sh build/windows/demo/demo_host.exe
  leaks=(build/windows/wine-run.sh build/windows/bin/hoardex-leaks.exe)
  log=build/windows/demo/demo.log
else
  cmake --preset linux >/dev/null
  cmake --build --preset linux --target demo_host >/dev/null
  build/linux/demo/demo_host
  leaks=(build/linux/bin/hoardex-leaks)
  log=build/linux/demo/demo.log
fi

printf '\n== hoardex-leaks %s\n' "$log"
# Exit status 1 says the log holds leaks, as the demo means it to.
status=0
"${leaks[@]}" "$log" || status=$?
printf '(exit status %d)\n' "$status"
[[ $status -le 1 ]]
